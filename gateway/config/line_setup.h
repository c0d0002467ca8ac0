// Each line's setup from the options given: the one-line form (--port, --addresses) or the
// named lines, each over the gateway's options.
#pragma once
#include "gateway/config/named_lines.h"
#include "gateway/config/option_reader.h"
#include "gateway/config/options.h"

#include <vector>

// The lines into setup.lines, each checked with setup.options as its defaults; a problem goes
// to `reader`.
void ReadLines(OptionReader &reader, const GivenOptions &given, const std::vector<GivenLine> &lines,
               GatewaySetup &setup);
