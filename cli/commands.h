#pragma once
#include "cli/cli_context.h"

#include <optional>
#include <string>
#include <vector>

// One function per px550ctl command; each returns the exit code.
int PortsCommand(CliContext &context);
int ScanCommand(CliContext &context, int from, int to, bool thorough);
int InfoCommand(CliContext &context);
int GetCommand(CliContext &context, const std::vector<std::string> &codes);
int SetCommand(CliContext &context, const std::vector<std::string> &assignments, bool verify);
int PositionCommand(CliContext &context, bool reset);
int BackupCommand(CliContext &context, const std::string &outPath);
int DiffCommand(CliContext &context, const std::string &profilePath);
struct ApplyOptions;
int ApplyCommand(CliContext &context, const std::string &profilePath, const ApplyOptions &options);
int StreamCommand(CliContext &context, int cycleMs, std::optional<long long> count,
                  std::optional<double> durationS, const std::string &outPath);

struct GatewayCommandOptions
{
    std::vector<int> addresses;
    int everyMs = 1000;
    std::string url;
    std::string clientId;
    int qos = 0;
    int queue = 10000;
};
// Checks the URL, opens the port, then polls and publishes until SIGINT or SIGTERM.
int GatewayCommand(CliContext &context, const GatewayCommandOptions &options);
