#pragma once
#include "params/device_parameters.h"
#include "position/position_format.h"

// The text of a count as the record's Unit, Type, ResolutionUm, Decimals and Modulo360 say,
// with the operator's decimal separator. The window and the recorder show the same text.
PositionText PositionTextFor(const DeviceParameterRecord &record, double count);
