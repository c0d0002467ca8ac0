#include "sim/sim_options.h"

#include "sim/unit_model.h"

#include <string_view>

namespace {

bool ParseByte(std::string_view text, std::int64_t low, std::uint8_t &byte)
{
    std::int64_t value = 0;
    if (!ParseInteger(text, value) || value < low || value > 255)
        return false;
    byte = static_cast<std::uint8_t>(value);
    return true;
}

} // namespace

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
            options.presets.emplace_back("ADR", address);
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
            std::string code;
            std::int64_t number = 0;
            if (!takeValue())
                return false;
            if (!ParseAssignment(value, code, number)) {
                error = "--param takes CODE=VALUE, not '" + value + "'";
                return false;
            }
            options.presets.emplace_back(code, number);
        } else if (name == "--fault") {
            Fault fault;
            if (!takeValue() || !ParseFault(value, fault, error)) {
                if (error.empty())
                    error = "--fault needs a kind";
                return false;
            }
            options.faults.push_back(fault);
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
    return true;
}

std::string UsageText(const char *program)
{
    std::string text = "Usage: ";
    text += program;
    text += R"( [options]

A virtual PX550 unit. It answers 14-byte frames at 9600 8N1 on a new pseudo-terminal (or a real
serial port) and prints the port's path as the first line of standard output.

Options:
  --address N          bus address of the unit (default 0)
  --link PATH          also make PATH a symlink to the pseudo-terminal (removed at exit)
  --port DEV           act on the real serial port DEV instead of a pseudo-terminal
  --param CODE=VALUE   preset a stored value: ADR DEV UNI PPR DST 360 DIR DEC REF LIP LIM OFF
                       ETZ EIN FOR REV PRO COD PIT RES STE, POS (position) or RLA (display mode)
  --hw N, --sw N       hardware and software version answered to TVER (default 1 and 5)
  --still              keep the position at its preset instead of moving it
  --pace               true 9600-baud timing: wait out the request's wire time, then send
                       the reply one byte per 1.0417 ms
  --fault KIND[=CMD]   damage replies (repeatable). KIND: silent, bad-checksum, wrong-address,
                       wrong-command, bad-echo. Without =CMD every reply, with =CMD only replies
                       to that command (e.g. =TPOS), with =stream only stream frames. A silent
                       unit also ignores the request itself.
  --noise N            send one stray byte 0x55 after every N-th stream frame
  --help               show this text

Control lines on standard input, each answered "ok <line>" or "error <line>":
  fault KIND[=CMD]   clear-faults   param CODE=VALUE   noise   noise-every N   still on|off
  sync (does nothing; its answer follows every line printed before it)

Standard output: the port path, then "rx <14 hex bytes>" for every valid frame read,
"tx <14 hex bytes>" for every frame sent and "noise <hex>" for every stray byte.
SIGTERM or SIGINT end the unit.
)";
    return text;
}
