#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>

// Adds ports: the serial ports with their USB ids and serial numbers; needs no --port.
void AddPortsCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
// Adds scan: every unit that answers on the line, with its type, version and response time.
// Apart from ports because px550ctl's help lists params between the two.
void AddScanCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen);
