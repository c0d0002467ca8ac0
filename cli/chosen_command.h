#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <utility>

// The command a px550ctl run chose. CLI11 calls a command's callback inside parse(), before
// the signal handlers are in place and before --port is checked; so the callback only records
// what to run, and main() runs it once parsing succeeded. A parse error runs nothing.
struct ChosenCommand
{
    enum class Port {
        Unused,      // needs no port, and its result is the run's at once (ports, params)
        Required,    // --port must be given; the command opens it after checking its input
        OpenedFirst, // --port must be given and is opened before the command runs
        Optional,    // may find its port elsewhere (the gateway's config file)
    };
    std::function<int()> run; // the command; returns its exit code
    Port port = Port::Required;
    bool endsBySignal = false; // a signal is its normal end (the gateway)
};

// `command`'s callback records `choice` in `chosen`.
inline void ChooseOnParse(CLI::App &command, ChosenCommand &chosen, ChosenCommand choice)
{
    command.callback([&chosen, choice = std::move(choice)] { chosen = choice; });
}
