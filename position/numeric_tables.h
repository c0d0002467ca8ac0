#pragma once
#include "position/position_format.h"

#include <cstdint>
#include <string>

// The numeric display (Dec and Inch): picks the row for the sensor type and its resolution or
// decimals, scales the count exactly and formats it. Unit must be 0 or 1 and type 0 to 6.
std::string NumericPositionText(std::int64_t count, const PositionSelectors &selectors);
