#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"
#include "cli/history_command.h"

#include <CLI/CLI.hpp>

// Adds report: the commissioning report of one or more units as one PDF. Reads the change
// history where `history` says it lives.
void AddReportCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                      CliHistory &history);
