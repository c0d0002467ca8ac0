#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>

// Adds params: every parameter with its caption, kind, unit, range or list entries and device
// types, one line per code (the sheet under --json, the Markdown table of docs/parameters.md
// with --markdown). Needs no port.
void AddParamsCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
