// A gateway run's setup, made from the options given (flags, the config file, --line) and
// checked as a whole.
#pragma once
#include "gateway/config/gateway_flags.h"
#include "gateway/config/named_lines.h"
#include "gateway/config/options.h"

#include <QString>
#include <optional>
#include <vector>

// Everything a gateway run needs from what was given; none with the first problem, saying
// where it was given.
std::optional<GatewaySetup> MakeGatewaySetup(const GivenOptions &given,
                                             const std::vector<GivenLine> &lines, QString *error);
