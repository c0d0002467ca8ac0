#pragma once
#include "position/position_format.h"

#include <cstdint>
#include <string>

// The Ifrct display: whole inches and a reduced fraction in sixty-fourths, e.g. "2 . 5 . 8"
// for 2 5/8 inch. Type must be 0 to 6.
std::string InchFractionText(std::int64_t count, const PositionSelectors &selectors);
