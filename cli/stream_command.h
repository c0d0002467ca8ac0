#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>

// Adds stream: the unit's cyclic position stream, row by row to a new file or standard output,
// ended with STOP on a signal, a reader that went away or a failed write.
void AddStreamCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
