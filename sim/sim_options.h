#pragma once
#include "sim/fault_set.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SimOptions
{
    std::string linkPath;   // --link: a stable symlink to the pseudo-terminal
    std::string portDevice; // --port: a real serial port instead of a pseudo-terminal
    // --address and --param, in command-line order ("ADR" for --address).
    std::vector<std::pair<std::string, std::int64_t>> presets;
    std::uint8_t hardwareVersion = 1;
    std::uint8_t softwareVersion = 5;
    bool still = false;
    bool pace = false;
    std::vector<Fault> faults;
    int noiseEvery = 0; // one stray byte after every N-th stream frame; 0: none
    bool help = false;
};

// Accepts "--name value" and "--name=value". False with a message for anything malformed.
bool ParseOptions(int argc, char **argv, SimOptions &options, std::string &error);
std::string UsageText(const char *program);
