#include "sim/control_commands.h"

#include "sim/virtual_unit.h"

#include <string>

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool ApplyControlLine(std::string_view line, VirtualUnit &unit, SimTime now, std::string &error)
{
    line = Trimmed(line);
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : Trimmed(line.substr(space + 1));

    if (word == "fault") {
        Fault fault;
        if (!ParseFault(argument, fault, error))
            return false;
        unit.Faults().Add(fault);
        return true;
    }
    // Does nothing: its acknowledgement follows every line printed before it, so a reader
    // that sees it has seen those too.
    if (word == "sync" && argument.empty())
        return true;
    if (word == "clear-faults" && argument.empty()) {
        unit.Faults().Clear();
        return true;
    }
    if (word == "param") {
        std::string code;
        std::int64_t value = 0;
        if (!ParseAssignment(argument, code, value)) {
            error = "param takes CODE=VALUE";
            return false;
        }
        return unit.Model().Preset(code, value, now, error);
    }
    if (word == "noise" && argument.empty()) {
        unit.SendNoise(now);
        return true;
    }
    if (word == "noise-every") {
        std::int64_t every = 0;
        if (!ParseInteger(argument, every) || every < 0 || every > 1'000'000) {
            error = "noise-every takes a count of stream frames";
            return false;
        }
        unit.SetNoiseEvery(static_cast<int>(every));
        return true;
    }
    if (word == "still" && (argument == "on" || argument == "off")) {
        unit.Model().SetStill(argument == "on", now);
        return true;
    }
    error = "unknown control line";
    return false;
}
