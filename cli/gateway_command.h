#pragma once
#include "cli/cli_context.h"

#include <CLI/CLI.hpp>
#include <map>
#include <string>

// px550ctl gateway: its options, from the command line and a config file, and its run.
struct GatewayCommandLine
{
    std::string config;
    std::map<std::string, std::string> values; // by option name, as typed
    std::map<std::string, CLI::Option *> options;
};

CLI::App *AddGatewayCommand(CLI::App &cli, GatewayCommandLine &line);
// Reads the options (flags win over the config file), opens the port, then polls and
// publishes until SIGINT or SIGTERM, or until the broker refuses us (Exit::Broker).
int GatewayCommand(CliContext &context, const GatewayCommandLine &line);
