#pragma once
#include <CLI/CLI.hpp>
#include <QString>
#include <optional>

// The habits of px550ctl's command line that CLI11 does not have by itself.

// Global options may stand before or after the command, and every command's --help lists
// them with one example of the command. Call after the last command is added.
void FinishCommandLine(CLI::App &cli);

// The first word of the arguments that is neither an option nor an option's value, when it
// names no command: `unknown command "inf" — did you mean "info"?`. None when the command is
// known or missing (CLI11 tells that).
std::optional<QString> UnknownCommandMessage(const CLI::App &cli, int argc, char **argv);

// CLI11's words for a parse error, with the unexpected arguments in the order given.
QString ParseErrorMessage(const CLI::App &cli, const CLI::ParseError &error);
