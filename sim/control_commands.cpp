/*
 * Turns one line of text into a change on the simulated units or on the line they share.
 * ApplyControlLine splits off the first word, narrows the targets when that word is "unit",
 * handles sync and noise itself and passes the rest to ApplyToUnits with the chosen units. The
 * words are views into the caller's text, so that text must stay alive during the call. Arguments
 * are parsed before the first unit is touched, so one that does not parse changes nothing.
 */
#include "sim/control_commands.h"

#include "sim/sim_line.h"
#include "sim/sim_options.h"

#include <string>
#include <utility>

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Carriage return counts as blank, so a line that ended in CRLF parses like any other.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first word and the trimmed rest.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text)
{
    // Expects text without leading blanks: with one in front, the first word would come out empty.
    const std::size_t space = text.find_first_of(" \t");
    if (space == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, space), Trimmed(text.substr(space + 1))};
}

bool ApplyToUnits(std::string_view word, std::string_view argument,
                  const std::vector<VirtualUnit *> &units, SimTime now, std::string &error)
{
    if (word == "fault") {
        Fault fault;
        if (!ParseFault(argument, fault, error))
            return false;
        for (VirtualUnit *unit : units)
            unit->AddFault(fault);
        return true;
    }
    if (word == "clear-faults" && argument.empty()) {
        for (VirtualUnit *unit : units)
            unit->ClearFaults();
        return true;
    }
    if (word == "param") {
        std::string code;
        std::int64_t value = 0;
        if (!ParseAssignment(argument, code, value)) {
            error = "param takes CODE=VALUE";
            return false;
        }
        // One address given to several units would make them all answer at once. The count
        // decides, so two units that already share address 5 are refused even after "unit 5".
        if (code == "ADR" && units.size() > 1) {
            error = "param ADR for several units at once; name one with 'unit ADDRESS'";
            return false;
        }
        // A value one unit refuses every unit refuses: the first refusal leaves all unchanged.
        for (VirtualUnit *unit : units)
            if (!unit->Model().Preset(code, value, now, error))
                return false;
        return true;
    }
    if (word == "noise-every") {
        std::int64_t every = 0;
        // The upper bound also keeps the cast to int below exact.
        if (!ParseInteger(argument, every) || every < 0 || every > 1'000'000) {
            error = "noise-every takes a count of stream frames";
            return false;
        }
        for (VirtualUnit *unit : units)
            unit->SetNoiseEvery(static_cast<int>(every));
        return true;
    }
    if (word == "reply-delay") {
        int milliseconds = 0;
        if (!ParseReplyDelay(argument, milliseconds)) {
            error = "reply-delay takes milliseconds 0.." + std::to_string(MaxReplyDelayMs);
            return false;
        }
        for (VirtualUnit *unit : units)
            unit->SetReplyDelay(std::chrono::milliseconds(milliseconds));
        return true;
    }
    if (word == "still" && (argument == "on" || argument == "off")) {
        for (VirtualUnit *unit : units)
            unit->Model().SetStill(argument == "on", now);
        return true;
    }
    error = "unknown control line";
    return false;
}

} // namespace

bool ApplyControlLine(std::string_view line, SimLine &simLine, SimTime now, std::string &error)
{
    auto [word, argument] = SplitWord(Trimmed(line));
    std::vector<VirtualUnit *> units = simLine.AllUnits();
    if (word == "unit") {
        const auto [addressText, rest] = SplitWord(argument);
        std::int64_t address = 0;
        if (!ParseInteger(addressText, address) || address < 0 || address > 255) {
            error = "unit takes an address 0..255 and a control line";
            return false;
        }
        // The range check above makes this cast lossless. More than one unit can come back, and
        // the command then goes to each.
        units = simLine.UnitsAt(static_cast<std::uint8_t>(address));
        if (units.empty()) {
            error = "no unit answers at address " + std::to_string(address);
            return false;
        }
        // "unit 5 still on" leaves the word "still" and the argument "on". A second "unit" is not
        // resolved again and ends as an unknown control line.
        std::tie(word, argument) = SplitWord(rest);
    }

    // Does nothing: its acknowledgement follows every line printed before it, so a reader
    // that sees it has seen those too.
    if (word == "sync" && argument.empty())
        return true;
    // A stray byte belongs to the line, not to a unit.
    if (word == "noise" && argument.empty()) {
        simLine.SendNoise(now);
        return true;
    }
    return ApplyToUnits(word, argument, units, now, error);
}
