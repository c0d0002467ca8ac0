#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>

// Adds gateway: the units' positions polled and published to an MQTT broker until SIGINT or
// SIGTERM, its options from the command line and a config file (which may also name the port).
void AddGatewayCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
