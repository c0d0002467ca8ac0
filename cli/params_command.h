#pragma once
#include "cli/cli_context.h"

// `px550ctl params`: the parameter table as the program knows it, one line per parameter
// code (a JSON array under --json). Needs no port.
int ParamsCommand(const CliContext &context);
