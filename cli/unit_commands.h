#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"
#include "cli/history_command.h"

#include <CLI/CLI.hpp>

// Adds info, get, set and position: a unit's identity, its parameters by code, its position.
// Writes go to `history`.
void AddUnitCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                     CliHistory &history);
