// The gateway's INI config file: its options and [line NAME] sections, read under the flags.
#pragma once
#include "gateway/config/gateway_flags.h"
#include "gateway/config/named_lines.h"

#include <QString>
#include <vector>

// Adds the options of an INI config file to `given` and its [line NAME] sections to `lines`,
// keeping those already there (flags win, a --line replaces a section of its name). Every key
// must name an option.
bool ReadGatewayConfig(const QString &path, GivenOptions &given, std::vector<GivenLine> &lines,
                       QString *error);
