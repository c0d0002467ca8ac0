// The gateway's options by name: the table of its flags (a config file's keys are the same
// names) and the options as they were given.
#pragma once
#include <QString>
#include <map>
#include <string>
#include <vector>

// One option of the gateway: its flag is --NAME and its key in a config file is NAME.
struct GatewayFlag
{
    const char *name;
    const char *valueName; // "" for a flag without a value
    const char *implicit;  // the value when the flag is given bare; "" when it needs one
    const char *help;
};
const std::vector<GatewayFlag> &GatewayFlags();
// The flag of that name; null when the gateway has none.
const GatewayFlag *FlagNamed(const QString &name);

// The options as given: text and where from ("--every", "/etc/px550/gateway.conf: every").
struct GivenOption
{
    QString text;
    QString origin;
};
using GivenOptions = std::map<std::string, GivenOption>;
