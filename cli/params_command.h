#pragma once
#include "cli/cli_context.h"

// `px550ctl params`: every parameter with its caption, kind, unit, range or list entries and
// device types, one line per code (the sheet under --json, the Markdown table of
// docs/parameters.md with `markdown`). Needs no port.
int ParamsCommand(const CliContext &context, bool markdown);
