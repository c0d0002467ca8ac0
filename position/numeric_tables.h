#pragma once
#include "position/position_format.h"

#include <cstdint>

// The numeric display (Dec and Inch): picks the row for the sensor type and its resolution or
// decimals and scales the count exactly to the digits shown. Unit must be 0 or 1, type 0 to 6,
// and |count| at most 99999999.
ScaledNumber NumericPositionNumber(std::int64_t count, const PositionSelectors &selectors);
