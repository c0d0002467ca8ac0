// The named lines as given: `--line NAME=PORT@ADDRESSES` or a `[line NAME]` section, and which
// options a line may have of its own.
#pragma once
#include "gateway/config/gateway_flags.h"

#include <QString>
#include <optional>

// A named line as given: `--line NAME=PORT@ADDRESSES` or a `[line NAME]` section of the config
// file with its own port, addresses and polling options.
struct GivenLine
{
    QString name;
    GivenOptions options;
    QString origin; // "--line press1", "/etc/px550/gateway.conf: [line press1]"
};
// The options that may differ from line to line; the rest are the gateway's.
bool IsLineOption(const QString &name);
// NAME=PORT@ADDRESSES, e.g. press1=/dev/ttyUSB0@0,5,17.
std::optional<GivenLine> ParseLineFlag(const QString &text, QString *error);
// Why `name` cannot name a line; empty when it can.
QString LineNameProblem(const QString &name);
