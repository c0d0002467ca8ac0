#pragma once
#include "sim/sim_clock.h"

#include <string>

class SimLine;
struct SimOptions;

// Puts the units the options describe on the line: one per --unit, or the single unit of
// --address, with their versions, presets, faults, stillness and noise. False with a message
// when an option names a unit that is not there or a preset is refused.
bool SetUpUnits(const SimOptions &options, SimLine &line, SimTime now, std::string &error);
