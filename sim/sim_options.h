#pragma once
#include "sim/fault_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One unit of --unit ADDRESS:TYPE[:VERSION].
struct UnitOption
{
    std::uint8_t address = 0;
    std::uint8_t type = 4;                // stored as DEV
    std::optional<std::uint8_t> hardware; // none: --hw
    std::optional<std::uint8_t> software; // none: --sw
};

// A preset or a fault for the unit declared at `unit` (its --unit or --address), or for all
// units when there is no prefix.
struct UnitPreset
{
    std::optional<std::uint8_t> unit;
    std::string code;
    std::int64_t value = 0;
};
struct UnitFault
{
    std::optional<std::uint8_t> unit;
    Fault fault;
};
struct UnitReplyDelay
{
    std::optional<std::uint8_t> unit;
    int milliseconds = 0;
};

// The longest reply delay taken: far beyond any budget a program gives a reply.
constexpr int MaxReplyDelayMs = 60'000;

struct SimOptions
{
    std::string linkPath;   // --link: a stable symlink to the pseudo-terminal
    std::string portDevice; // --port: a real serial port instead of a pseudo-terminal
    // --unit, in command-line order; none: a single unit at --address.
    std::vector<UnitOption> units;
    std::optional<std::uint8_t> address; // the last --address
    // --address and --param, in command-line order ("ADR" for --address).
    std::vector<UnitPreset> presets;
    std::uint8_t hardwareVersion = 1;
    std::uint8_t softwareVersion = 5;
    bool still = false;
    bool pace = false;
    std::vector<UnitFault> faults;
    std::vector<UnitReplyDelay> replyDelays; // --reply-delay, in command-line order
    int noiseEvery = 0; // one stray byte after every N-th stream frame; 0: none
    // --control -: control lines come from standard input. Without it standard input is never
    // read, so a unit started in the background of a shell keeps running.
    bool controlFromStdin = false;
    bool verbose = false; // --verbose: the frame log (rx, tx, noise, chaos) on standard output
    bool help = false;
    bool exitWithParent = false; // --exit-with-parent: a test's unit dies with the test
};

// Accepts "--name value" and "--name=value"; repeated options keep their command-line order.
// False with a message for anything malformed.
bool ParseOptions(int argc, char **argv, SimOptions &options, std::string &error);
std::string UsageText(const char *program);

// "ADDRESS:TYPE[:VERSION]": TYPE a mnemonic (E_SSI) or its code 0..6, VERSION as "H1-S5".
bool ParseUnitOption(std::string_view text, UnitOption &given, std::string &error);
// Splits an optional "ADDRESS:" prefix off `text`.
bool SplitUnitPrefix(std::string_view &text, std::optional<std::uint8_t> &unit, std::string &error);
// A reply delay in milliseconds, 0..MaxReplyDelayMs.
bool ParseReplyDelay(std::string_view text, int &milliseconds);
