#pragma once
#include "sim/sim_clock.h"

#include <string>
#include <string_view>

class SimLine;

// One control line from standard input ("fault silent=TPOS", "param UNI=1", "noise",
// "noise-every 3", "still on", "reply-delay 150", "clear-faults", "sync"), for every unit on the
// line, or with "unit ADDRESS " in front for the unit that answers at that address now. True when
// it was understood and applied; otherwise `error` may say why.
bool ApplyControlLine(std::string_view line, SimLine &simLine, SimTime now, std::string &error);
