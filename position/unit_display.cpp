#include "position/unit_display.h"

#include "params/device_parameters.h"

#include <QLocale>

namespace {

bool ShowsDegrees(const UnitDisplay &display)
{
    // As the numeric display decides: only the incremental rotary types fold into a turn.
    return display.unit == 0 && display.modulo360 == 1 &&
           (display.type == E_Incr || display.type == E_1Vpp);
}

} // namespace

UnitDisplay DisplayOf(const DeviceParameterRecord &record)
{
    UnitDisplay display;
    display.type = record.Type;
    display.unit = record.Unit;
    display.decimals = record.Decimals;
    display.modulo360 = record.Modulo360;
    display.resolution = record.Resolution;
    display.resolutionUm = record.ResolutionUm;
    return display;
}

PositionText PositionTextFor(const UnitDisplay &display, std::int64_t count, DecimalPoint point)
{
    PositionSelectors selectors;
    selectors.unit = display.unit;
    selectors.type = display.type;
    selectors.resolutionUm = display.resolutionUm;
    selectors.decimals = display.decimals;
    selectors.modulo360 = display.modulo360;
    selectors.decimalSeparator = point == DecimalPoint::Dot
                                     ? std::string(".")
                                     : QLocale::system().decimalPoint().toStdString();
    return ConvertPosition(count, selectors);
}

std::optional<double> PositionValue(const UnitDisplay &display, std::int64_t count)
{
    return PositionTextFor(display, count, DecimalPoint::Dot).Value();
}

const char *PositionUnitName(const UnitDisplay &display)
{
    if (display.type < M_Sens || display.type > E_SSI)
        return "";
    switch (display.unit) {
    case 0:
        return ShowsDegrees(display) ? "deg" : "mm";
    case 1:
    case 2:
        return "in";
    default:
        return "";
    }
}
