#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"
#include "cli/history_command.h"

#include <CLI/CLI.hpp>

// Adds backup, diff and apply: a unit's configuration saved as a profile, compared with one,
// and set from one with every value read back. Writes go to `history`.
void AddProfileCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                        CliHistory &history);
