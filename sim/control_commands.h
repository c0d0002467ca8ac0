#pragma once
#include "sim/sim_clock.h"

#include <string>
#include <string_view>

class VirtualUnit;

// One control line from standard input ("fault silent=TPOS", "param UNI=1", "noise",
// "noise-every 3", "still on", "clear-faults", "sync"). True when it was understood and applied;
// otherwise `error` may say why.
bool ApplyControlLine(std::string_view line, VirtualUnit &unit, SimTime now, std::string &error);
