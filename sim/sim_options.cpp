/*
 * Turns the command line into a SimOptions and holds the usage text. ParseOptions registers one
 * handler per option with CLI11; each handler checks its value with the small parsers at the top
 * and writes straight into the options. A handler refuses a value by throwing OptionRefused, which
 * ParseOptions catches and turns into its error string. Checks that need the whole line, such as
 * unknown words and options that exclude each other, come after the parse.
 */
#include "sim/sim_options.h"

#include "sim/unit_model.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <utility>

namespace {

// The device types by their code.
constexpr std::array<std::string_view, 7> TypeMnemonics{"M_Sens", "M_Incr", "M_1Vpp", "M_SSI",
                                                        "E_Incr", "E_1Vpp", "E_SSI"};

// The range is checked on the 64-bit value, before the cast can wrap it. With low = -128 a
// negative number is stored as its two's complement byte, so -1 and 255 both give 255. On failure
// the output keeps its old value.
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
    // The sizes are compared first because this form of std::equal takes no end for b and would
    // read past a shorter one. The casts are needed since toupper is undefined for a negative
    // char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Takes a mnemonic in either case or the numeric code. The position in TypeMnemonics is the code,
// so "m_ssi" gives 3 and the order of that table must not change. A number such as 7 is refused
// only after it has been written to the output, so callers use the result only on true.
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
    // The search for "-S" starts at 2 to leave at least one character for the hardware number, so
    // a minus sign right after the H is not taken for the separator. In "H-1-S5" the match is at
    // 3: the hardware text is "-1", stored as 255, and the software text is "5". The first match
    // decides, and the loop bound keeps the look at the next character inside the text.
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
    // Set in advance as the answer for every malformed shape, so the plain returns below need no
    // message of their own; an unknown type replaces it and success clears it.
    error =
        "--unit takes ADDRESS:TYPE[:VERSION] (e.g. 5:E_SSI:H1-S5), not '" + std::string(text) + "'";
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        return false;
    const std::size_t second = text.find(':', first + 1);
    // Without a second colon, second is npos and the count is huge, but substr cuts it at the end
    // of the text. "5:E_SSI" thus gives "E_SSI", and "5:E_SSI:H1-S5" gives the same with count 7 -
    // 2 = 5.
    const std::string_view typeText = text.substr(first + 1, second - (first + 1));
    UnitOption parsed;
    if (!ParseByte(text.substr(0, first), 0, parsed.address))
        return false;
    if (!ParseType(typeText, parsed.type)) {
        error = "--unit: unknown device type '" + std::string(typeText) +
                "' (M_Sens M_Incr M_1Vpp M_SSI E_Incr E_1Vpp E_SSI, or 0..6)";
        return false;
    }
    // Without a version both fields stay empty, and SetUpUnits then falls back on --hw and --sw. A
    // colon with nothing after it still counts as a version and is refused, since an empty text
    // has no H.
    if (second != std::string_view::npos) {
        std::uint8_t hardware = 0, software = 0;
        if (!ParseVersion(text.substr(second + 1), hardware, software))
            return false;
        parsed.hardware = hardware;
        parsed.software = software;
    }
    // The caller's unit changes only here, after every part has been accepted.
    given = parsed;
    error.clear();
    return true;
}

// Cuts a leading address and its colon off the text: "5:ADR=7" sets the unit to 5 and leaves
// "ADR=7" for the next parser. Having no colon is a success with an empty unit, which SetUpUnits
// takes as every unit. The first colon anywhere ends the prefix, so what stands before it must be
// a number 0..255. On failure the text is left whole.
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
    // The upper bound is checked before the cast to int, and the output is written only for an
    // accepted value.
    if (!ParseInteger(text, value) || value < 0 || value > MaxReplyDelayMs)
        return false;
    milliseconds = static_cast<int>(value);
    return true;
}

namespace {

// A value refused by one of our own checks, with its message. It passes out of CLI11's parse()
// untouched, so the message reaches the operator word for word.
struct OptionRefused
{
    std::string message;
};

// Since this does not return, the handlers can go on after a failed check without an else and use
// the parsed value below it.
[[noreturn]] void Refuse(std::string message)
{
    throw OptionRefused{std::move(message)};
}

// An option with one value. `take` runs for each occurrence as soon as it is read, so options
// that feed one list (--address and --param) land there in command-line order.
void AddValueOption(CLI::App &app, const std::string &name,
                    std::function<void(const std::string &)> take)
{
    // The handler is copied into the callback because CLI11 calls it during the parse, long after
    // this function has returned.
    app.add_option(name,
                   [take](const CLI::results_t &values) {
                       for (const std::string &value : values)
                           take(value);
                       // A false here would make CLI11 raise its own conversion error; refusals
                       // leave by exception instead, with our wording.
                       return true;
                   })
        ->trigger_on_parse();
}

// A flag: an option of no values, so that "--still=VALUE" arrives as that value and is refused.
// (A CLI11 flag, or expected(0), would turn a bare "--still" into "true", the same as
// "--still=true".)
void AddFlag(CLI::App &app, const std::string &names, const std::string &name, bool &target)
{
    // The names may hold a short form too, as in "-v,--verbose", while the single name is the one
    // shown in the message. The name is copied, but the target is captured by reference, so the
    // bool has to outlive the parse; the callers pass fields of the caller's options.
    app.add_option(names,
                   [&target, name](const CLI::results_t &values) {
                       for (const std::string &value : values) {
                           if (!value.empty())
                               Refuse(name + " takes no value");
                       }
                       target = true;
                       return true;
                   })
        ->expected(0, 0)
        ->trigger_on_parse();
}

std::string OptionName(const std::string &argument)
{
    // Without a '=' find returns npos and the whole argument comes back, so "--link" and
    // "--link=x" both give "--link".
    return argument.substr(0, argument.find('='));
}

} // namespace

// Returns false with a message on the first fault. The handlers fill the options while the line is
// still being read, so after a failure they may be partly set and must not be used. Asking for
// help does not cut the parse short: a bad option beside it still fails the call.
bool ParseOptions(int argc, char **argv, SimOptions &options, std::string &error)
{
    CLI::App app;
    app.set_help_flag(); // --help is ours: it shows UsageText, and main() decides the exit
    app.allow_extras();  // unknown words are worded below, in the order they came

    AddFlag(app, "-h,--help", "--help", options.help);
    AddFlag(app, "--still", "--still", options.still);
    AddFlag(app, "--exit-with-parent", "--exit-with-parent", options.exitWithParent);
    AddFlag(app, "--pace", "--pace", options.pace);
    AddFlag(app, "-v,--verbose", "--verbose", options.verbose);
    AddValueOption(app, "--control", [&options](const std::string &value) {
        if (value != "-")
            Refuse("--control takes '-' (standard input), not '" + value + "'");
        options.controlFromStdin = true;
    });
    // Named pairs, not structured bindings: clang 14 cannot capture those.
    for (const auto &option :
         {std::pair{"--link", &options.linkPath}, std::pair{"--port", &options.portDevice}}) {
        // The pointer and the copied name outlive this loop turn, which the handler needs because
        // it runs only at parse time. The loop variable itself would be gone by then.
        std::string *path = option.second;
        AddValueOption(app, option.first,
                       [name = std::string(option.first), path](const std::string &value) {
                           if (value.empty())
                               Refuse(name + " needs a path");
                           *path = value;
                       });
    }
    AddValueOption(app, "--address", [&options](const std::string &value) {
        std::uint8_t address = 0;
        if (!ParseByte(value, 0, address))
            Refuse("--address takes 0..255, not '" + value + "'");
        options.address = address;
        // The address is kept twice. The preset takes its place among the --param entries, so with
        // "--address 3 --param ADR=5" the 5 is applied last. options.address remains 3 and is what
        // a unit prefix is matched against.
        options.presets.push_back({std::nullopt, "ADR", address});
    });
    AddValueOption(app, "--unit", [&options](const std::string &value) {
        UnitOption given;
        std::string refusal;
        if (!ParseUnitOption(value, given, refusal))
            Refuse(refusal);
        // Prefixes find units by their declared address, so two equal ones could not be told
        // apart.
        const bool taken =
            std::any_of(options.units.begin(), options.units.end(),
                        [&](const UnitOption &u) { return u.address == given.address; });
        if (taken)
            Refuse("--unit: two units at address " + std::to_string(given.address));
        options.units.push_back(given);
    });
    for (const auto &option : {std::pair{"--hw", &options.hardwareVersion},
                               std::pair{"--sw", &options.softwareVersion}}) {
        std::uint8_t *version = option.second;
        AddValueOption(app, option.first,
                       [name = std::string(option.first), version](const std::string &value) {
                           // The program shows each version byte as a signed number; both spellings
                           // work.
                           if (!ParseByte(value, -128, *version))
                               Refuse(name + " takes -128..255, not '" + value + "'");
                       });
    }
    AddValueOption(app, "--param", [&options](const std::string &value) {
        UnitPreset preset;
        std::string refusal;
        // The prefix is cut from a view, which leaves the value itself whole for the message
        // below.
        std::string_view assignment = value;
        if (!SplitUnitPrefix(assignment, preset.unit, refusal))
            Refuse(refusal);
        if (!ParseAssignment(assignment, preset.code, preset.value))
            Refuse("--param takes [ADDRESS:]CODE=VALUE, not '" + value + "'");
        options.presets.push_back(preset);
    });
    AddValueOption(app, "--fault", [&options](const std::string &value) {
        UnitFault fault;
        std::string refusal;
        std::string_view text = value;
        // The fault is parsed only if the prefix was accepted, so the refusal text comes from
        // whichever step failed first.
        if (!SplitUnitPrefix(text, fault.unit, refusal) || !ParseFault(text, fault.fault, refusal))
            Refuse(refusal);
        options.faults.push_back(fault);
    });
    AddValueOption(app, "--reply-delay", [&options](const std::string &value) {
        UnitReplyDelay delay;
        std::string refusal;
        std::string_view text = value;
        if (!SplitUnitPrefix(text, delay.unit, refusal))
            Refuse(refusal);
        if (!ParseReplyDelay(text, delay.milliseconds))
            Refuse("--reply-delay takes [ADDRESS:]MS with MS 0.." +
                   std::to_string(MaxReplyDelayMs) + ", not '" + value + "'");
        options.replyDelays.push_back(delay);
    });
    AddValueOption(app, "--noise", [&options](const std::string &value) {
        std::int64_t every = 0;
        // Zero is accepted. The upper limit also makes the later cast to int lossless.
        if (!ParseInteger(value, every) || every < 0 || every > 1'000'000)
            Refuse("--noise takes a count of stream frames, not '" + value + "'");
        options.noiseEvery = static_cast<int>(every);
    });

    // CLI11 takes its words last first. It reads "--link=" as "--link" with the value still to
    // come; here an empty value after '=' is the value, and the option's own check judges it.
    std::vector<std::string> words;
    for (int i = argc - 1; i >= 1; --i) {
        const std::string word = argv[i];
        const CLI::Option *option = word.rfind("--", 0) == 0 && word.back() == '='
                                        ? app.get_option_no_throw(OptionName(word))
                                        : nullptr;
        // Pushed in reverse, like the whole list: "--link=" becomes an empty word and then
        // "--link", so CLI11 takes the name first and the empty word as its value, and the handler
        // answers "--link needs a path". Flags expect no value and unknown names give a null
        // option; both keep their word as typed.
        if (option && option->get_expected_min() > 0) {
            words.emplace_back();
            words.push_back(OptionName(word));
        } else {
            words.push_back(word);
        }
    }

    // An unknown word before the failing option is the first fault on the line.
    const auto firstUnknown = [&app]() -> std::optional<std::string> {
        const std::vector<std::string> unknown = app.remaining();
        if (unknown.empty())
            return std::nullopt;
        return "unknown option '" + unknown.front() + "'";
    };
    try {
        // The handlers run inside this call. ArgumentMismatch is itself a ParseError, so its catch
        // has to stand before the general one or its wording would never be used.
        app.parse(words);
    } catch (const OptionRefused &refused) {
        error = firstUnknown().value_or(refused.message);
        return false;
    } catch (const CLI::ArgumentMismatch &) {
        // The value is missing only when the line ends before it: the option is the last word.
        error = firstUnknown().value_or(OptionName(argv[argc - 1]) + " needs a value");
        return false;
    } catch (const CLI::ParseError &other) {
        error = firstUnknown().value_or(other.what());
        return false;
    }
    // With extras allowed, unknown words do not make the parse throw, so a line that parsed well
    // is still checked for them.
    if (const auto unknown = firstUnknown()) {
        error = *unknown;
        return false;
    }
    // Checked after the parse so that the order of the two options does not matter. If both
    // passed, the unprefixed ADR preset from --address would meet several units in SetUpUnits and
    // be refused there with a message about --param.
    if (!options.units.empty() && options.address) {
        error = "--address and --unit do not mix: give each unit's address with --unit";
        return false;
    }
    return true;
}

// Shown on standard output for --help and on standard error after a bad option. The type names,
// their codes 0..6 and the noise byte 0x55 are written out by hand, so a change to TypeMnemonics
// or SimLine::NoiseByte has to be repeated here, and for the types also in the message of
// ParseUnitOption.
std::string UsageText(const char *program)
{
    std::string text = "Usage: ";
    text += program;
    // The raw literal keeps line breaks and indentation exactly as typed, and it ends at the first
    // closing parenthesis directly followed by a double quote, so that pair cannot be used within
    // the text.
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
  --link PATH          also make PATH a symlink to the pseudo-terminal (removed at exit).
                       While a running unit holds PATH (its pid is in PATH.lock), another
                       refuses it; a link left behind by a unit that died is replaced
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
  --control -          read control lines from standard input (below); without it standard
                       input is never read, so the unit runs in the background of a shell
  -v, --verbose        log every frame on standard output (below) and each unit on
                       standard error; without it only the port's path and errors appear
  --exit-with-parent   end when the program that started it ends (tests: a crashed test
                       leaves no unit behind holding its output)
  --help               show this text

Control lines on standard input (with --control -), each answered on standard output
"ok <line>" or "error <line>":
  fault KIND[=CMD]   fault chaos[=SEED]   clear-faults (ends chaos too; chaos bytes not yet
  sent are dropped)   param CODE=VALUE   noise   noise-every N   still on|off   reply-delay MS
  sync (does nothing; its answer follows every line printed before it)
  Unprefixed, a line applies to every unit; "unit ADDR <line>" only to the unit that answers
  at ADDR now (an error when none does). "param ADR=N" needs the prefix with several units.

Standard output: the port path, once the port (and its --link) is ready. With --verbose
then "rx <14 hex bytes>" for every valid frame read, "tx <14 hex bytes>" for every frame
sent, "noise <hex>" for every stray byte and "chaos <hex bytes>" for every run of bytes a
chaotic unit sends.
SIGTERM or SIGINT end the unit. Exit status: 0 ended so, 1 the port or the link could not
be had (another running unit holds the link), 2 bad options.
)";
    return text;
}
