#include "sim/sim_options.h"

#include "sim/unit_model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The device types by their code.
constexpr std::array<std::string_view, 7> TypeMnemonics{"M_Sens", "M_Incr", "M_1Vpp", "M_SSI",
                                                        "E_Incr", "E_1Vpp", "E_SSI"};

bool ParseByte(std::string_view text, std::int64_t low, std::uint8_t &byte)
{
    std::int64_t value = 0;
    if (!ParseInteger(text, value) || value < low || value > 255)
        return false;
    byte = static_cast<std::uint8_t>(value);
    return true;
}

bool SameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool ParseType(std::string_view text, std::uint8_t &type)
{
    const auto named = std::find_if(TypeMnemonics.begin(), TypeMnemonics.end(),
                                    [&](std::string_view name) { return SameWord(name, text); });
    if (named != TypeMnemonics.end()) {
        type = static_cast<std::uint8_t>(named - TypeMnemonics.begin());
        return true;
    }
    return ParseByte(text, 0, type) && type < TypeMnemonics.size();
}

// "H1-S5" as the program shows it; each number -128..255 ("H-1-S5" works too).
bool ParseVersion(std::string_view text, std::uint8_t &hardware, std::uint8_t &software)
{
    const auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    if (text.empty() || upper(text[0]) != 'H')
        return false;
    for (std::size_t at = 2; at + 1 < text.size(); ++at) {
        if (text[at] == '-' && upper(text[at + 1]) == 'S')
            return ParseByte(text.substr(1, at - 1), -128, hardware) &&
                   ParseByte(text.substr(at + 2), -128, software);
    }
    return false;
}

} // namespace

bool ParseUnitOption(std::string_view text, UnitOption &given, std::string &error)
{
    error =
        "--unit takes ADDRESS:TYPE[:VERSION] (e.g. 5:E_SSI:H1-S5), not '" + std::string(text) + "'";
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        return false;
    const std::size_t second = text.find(':', first + 1);
    const std::string_view typeText = text.substr(first + 1, second - (first + 1));
    UnitOption parsed;
    if (!ParseByte(text.substr(0, first), 0, parsed.address))
        return false;
    if (!ParseType(typeText, parsed.type)) {
        error = "--unit: unknown device type '" + std::string(typeText) +
                "' (M_Sens M_Incr M_1Vpp M_SSI E_Incr E_1Vpp E_SSI, or 0..6)";
        return false;
    }
    if (second != std::string_view::npos) {
        std::uint8_t hardware = 0, software = 0;
        if (!ParseVersion(text.substr(second + 1), hardware, software))
            return false;
        parsed.hardware = hardware;
        parsed.software = software;
    }
    given = parsed;
    error.clear();
    return true;
}

bool SplitUnitPrefix(std::string_view &text, std::optional<std::uint8_t> &unit, std::string &error)
{
    const std::size_t colon = text.find(':');
    unit.reset();
    if (colon == std::string_view::npos)
        return true;
    std::uint8_t address = 0;
    if (!ParseByte(text.substr(0, colon), 0, address)) {
        error = "a unit prefix is an address 0..255 and ':', not '" +
                std::string(text.substr(0, colon + 1)) + "'";
        return false;
    }
    unit = address;
    text.remove_prefix(colon + 1);
    return true;
}

bool ParseReplyDelay(std::string_view text, int &milliseconds)
{
    std::int64_t value = 0;
    if (!ParseInteger(text, value) || value < 0 || value > MaxReplyDelayMs)
        return false;
    milliseconds = static_cast<int>(value);
    return true;
}

bool ParseOptions(int argc, char **argv, SimOptions &options, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
            hasValue = true;
        }
        const auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        const auto flag = [&](bool &target) {
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        if (name == "--help" || name == "-h") {
            if (!flag(options.help))
                return false;
        } else if (name == "--still") {
            if (!flag(options.still))
                return false;
        } else if (name == "--exit-with-parent") {
            if (!flag(options.exitWithParent))
                return false;
        } else if (name == "--pace") {
            if (!flag(options.pace))
                return false;
        } else if (name == "--link" || name == "--port") {
            if (!takeValue())
                return false;
            if (value.empty()) {
                error = name + " needs a path";
                return false;
            }
            (name == "--link" ? options.linkPath : options.portDevice) = value;
        } else if (name == "--address") {
            std::uint8_t address = 0;
            if (!takeValue())
                return false;
            if (!ParseByte(value, 0, address)) {
                error = "--address takes 0..255, not '" + value + "'";
                return false;
            }
            options.address = address;
            options.presets.push_back({std::nullopt, "ADR", address});
        } else if (name == "--unit") {
            UnitOption given;
            if (!takeValue() || !ParseUnitOption(value, given, error))
                return false;
            const bool taken =
                std::any_of(options.units.begin(), options.units.end(),
                            [&](const UnitOption &u) { return u.address == given.address; });
            if (taken) {
                error = "--unit: two units at address " + std::to_string(given.address);
                return false;
            }
            options.units.push_back(given);
        } else if (name == "--hw" || name == "--sw") {
            if (!takeValue())
                return false;
            // The program shows each version byte as a signed number; both spellings work.
            if (!ParseByte(value, -128,
                           name == "--hw" ? options.hardwareVersion : options.softwareVersion)) {
                error = name + " takes -128..255, not '" + value + "'";
                return false;
            }
        } else if (name == "--param") {
            UnitPreset preset;
            if (!takeValue())
                return false;
            std::string_view assignment = value;
            if (!SplitUnitPrefix(assignment, preset.unit, error))
                return false;
            if (!ParseAssignment(assignment, preset.code, preset.value)) {
                error = "--param takes [ADDRESS:]CODE=VALUE, not '" + value + "'";
                return false;
            }
            options.presets.push_back(preset);
        } else if (name == "--fault") {
            UnitFault fault;
            if (!takeValue())
                return false;
            std::string_view text = value;
            if (!SplitUnitPrefix(text, fault.unit, error) || !ParseFault(text, fault.fault, error))
                return false;
            options.faults.push_back(fault);
        } else if (name == "--reply-delay") {
            UnitReplyDelay delay;
            if (!takeValue())
                return false;
            std::string_view text = value;
            if (!SplitUnitPrefix(text, delay.unit, error))
                return false;
            if (!ParseReplyDelay(text, delay.milliseconds)) {
                error = "--reply-delay takes [ADDRESS:]MS with MS 0.." +
                        std::to_string(MaxReplyDelayMs) + ", not '" + value + "'";
                return false;
            }
            options.replyDelays.push_back(delay);
        } else if (name == "--noise") {
            std::int64_t every = 0;
            if (!takeValue())
                return false;
            if (!ParseInteger(value, every) || every < 0 || every > 1'000'000) {
                error = "--noise takes a count of stream frames, not '" + value + "'";
                return false;
            }
            options.noiseEvery = static_cast<int>(every);
        } else {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
    }
    if (!options.units.empty() && options.address) {
        error = "--address and --unit do not mix: give each unit's address with --unit";
        return false;
    }
    return true;
}

std::string UsageText(const char *program)
{
    std::string text = "Usage: ";
    text += program;
    text += R"( [options]

A virtual PX550 unit, or a line of several. It answers 14-byte frames at 9600 8N1 on a new
pseudo-terminal (or a real serial port) and prints the port's path as the first line of
standard output.

Options:
  --address N          bus address of the single unit (default 0)
  --unit ADDR:TYPE[:VERSION]
                       a unit on the line (repeatable; replaces the single unit). TYPE is
                       M_Sens M_Incr M_1Vpp M_SSI E_Incr E_1Vpp E_SSI or its code 0..6, stored
                       as DEV; VERSION as H1-S5 (default --hw/--sw). Each unit has its own
                       parameters and position and answers only requests to its address;
                       a request to an address without a unit gets no reply.
  --link PATH          also make PATH a symlink to the pseudo-terminal (removed at exit)
  --port DEV           act on the real serial port DEV instead of a pseudo-terminal
  --param [ADDR:]CODE=VALUE
                       preset a stored value: ADR DEV UNI PPR DST 360 DIR DEC REF LIP LIM OFF
                       ETZ EIN FOR REV PRO COD PIT RES STE, POS (position) or RLA (display
                       mode). With ADDR: only the unit given at that address by --unit (or
                       --address); without: every unit (ADR needs ADDR with several units).
  --hw N, --sw N       hardware and software version answered to TVER (default 1 and 5)
  --still              keep the positions at their presets instead of moving them
  --pace               true 9600-baud timing: wait out the request's wire time, then send
                       the reply one byte per 1.0417 ms
  --fault [ADDR:]KIND[=CMD]
                       damage replies (repeatable); ADDR as for --param. KIND: silent,
                       bad-checksum, wrong-address, wrong-command, bad-echo. Without =CMD
                       every reply, with =CMD only replies to that command (e.g. =TPOS), with
                       =stream only stream frames. A silent unit also ignores the request.
  --fault [ADDR:]chaos[=SEED]
                       hostile unit: every request it hears (it still acts on it) is answered
                       by a random mix of cut or run-on replies (0..30 bytes), random valid
                       frames, bad checksums, replies split by pauses of a few ms, replies
                       300..700 ms late and noise bursts. The same SEED gives the same bytes;
                       without one a seed is drawn and printed on standard error.
  --reply-delay [ADDR:]MS
                       the unit starts each reply MS ms after it received the request (with
                       --pace, on top of the request's wire time); ADDR as for --param
  --noise N            send one stray byte 0x55 after every N-th stream frame
  --exit-with-parent   end when the program that started it ends (tests: a crashed test
                       leaves no unit behind holding its output)
  --help               show this text

Control lines on standard input, each answered "ok <line>" or "error <line>":
  fault KIND[=CMD]   fault chaos[=SEED]   clear-faults (ends chaos too; chaos bytes not yet
  sent are dropped)   param CODE=VALUE   noise   noise-every N   still on|off   reply-delay MS
  sync (does nothing; its answer follows every line printed before it)
  Unprefixed, a line applies to every unit; "unit ADDR <line>" only to the unit that answers
  at ADDR now (an error when none does). "param ADR=N" needs the prefix with several units.

Standard output: the port path, then "rx <14 hex bytes>" for every valid frame read,
"tx <14 hex bytes>" for every frame sent, "noise <hex>" for every stray byte and
"chaos <hex bytes>" for every run of bytes a chaotic unit sends.
SIGTERM or SIGINT end the unit.
)";
    return text;
}
