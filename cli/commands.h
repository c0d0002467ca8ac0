/*
 * Declares the commands as plain functions over a shared CliContext, with their options already
 * parsed into arguments. ApplyOptions is only forward-declared, so code that builds one for
 * ApplyCommand needs its full definition too.
 */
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
struct StreamCommandOptions
{
    int cycleMs = 0;
    // Absent is distinct from zero for both limits, so a reader must test for a value before using
    // it.
    std::optional<long long> count;
    std::optional<double> durationS;
    std::string outPath;    // empty or "-": standard output
    bool overwrite = false; // replace an existing file
};
int StreamCommand(CliContext &context, const StreamCommandOptions &options);
