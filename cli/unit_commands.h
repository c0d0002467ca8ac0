#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>

// Adds info, get, set and position: a unit's identity, its parameters by code, its position.
void AddUnitCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
