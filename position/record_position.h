#pragma once
#include "params/device_parameters.h"
#include "position/position_format.h"

// The text of a count as the record's Unit, Type, ResolutionUm, Decimals and Modulo360 say,
// with the operator's decimal separator. The window and the recorder show the same text.
PositionText PositionTextFor(const DeviceParameterRecord &record, double count);

// The unit a position is displayed in: "mm", "in" (the inch and inch-fraction displays) or
// "deg" (a rotary encoder shown modulo 360); "" when the display shows nothing.
const char *PositionUnitName(const DeviceParameterRecord &record);
