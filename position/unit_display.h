#pragma once
#include "position/position_format.h"

#include <cstdint>
#include <optional>

struct DeviceParameterRecord;

// What decides how a unit's position count is shown: its device type and the parameters the
// display depends on. The window takes it from its model of the unit (DisplayOf); the command
// line, the recorder and the gateway fill it from the unit's answers.
struct UnitDisplay
{
    std::int32_t type = -1; // none known: nothing is shown
    std::int32_t unit = 0;
    std::int32_t decimals = 0;
    std::int32_t modulo360 = 0;
    std::int32_t resolution = 1;   // the Res code
    std::int32_t resolutionUm = 1; // what the code means for the type; kept when it means nothing

    bool operator==(const UnitDisplay &) const = default;
};

UnitDisplay DisplayOf(const DeviceParameterRecord &record);

// Which decimal separator a position text takes: the operator's (the window), or always a dot
// (what scripts and machines read, whatever the locale).
enum class DecimalPoint { Operator, Dot };

// The text of a count as the display says, with the number it shows. The window and the
// recorder show the same text.
PositionText PositionTextFor(const UnitDisplay &display, std::int64_t count,
                             DecimalPoint point = DecimalPoint::Operator);

// The number the display shows, in PositionUnitName's unit; a fraction display gives the number
// the decimal inch display would show. None for the overflow texts and an unknown display.
std::optional<double> PositionValue(const UnitDisplay &display, std::int64_t count);

// The unit a position is displayed in: "mm", "in" (the inch and inch-fraction displays) or
// "deg" (a rotary encoder shown modulo 360); "" when the display shows nothing.
const char *PositionUnitName(const UnitDisplay &display);
