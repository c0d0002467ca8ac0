/*
 * Copies a record's display fields into selectors for ConvertPosition, and names the matching unit
 * from the same fields without formatting anything.
 */
#include "position/record_position.h"

#include <QLocale>

namespace {

// Modulo360 must be exactly 1: any other value, or another type, makes PositionUnitName say "mm"
// for unit 0.
bool ShowsDegrees(const DeviceParameterRecord &record)
{
    // As the numeric display decides: only the incremental rotary types fold into a turn.
    return record.Unit == 0 && record.Modulo360 == 1 &&
           (record.Type == E_Incr || record.Type == E_1Vpp);
}

} // namespace

PositionText PositionTextFor(const DeviceParameterRecord &record, double count)
{
    PositionSelectors selectors;
    selectors.unit = record.Unit;
    selectors.type = record.Type;
    selectors.resolutionUm = record.ResolutionUm;
    selectors.decimals = record.Decimals;
    selectors.modulo360 = record.Modulo360;
    // Looked up at each call, so no separator is cached here.
    selectors.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    return ConvertPosition(count, selectors);
}

const char *PositionUnitName(const DeviceParameterRecord &record)
{
    if (record.Type < M_Sens || record.Type > E_SSI)
        return "";
    switch (record.Unit) {
    case 0:
        return ShowsDegrees(record) ? "deg" : "mm";
    case 1:
    case 2:
        return "in";
    default:
        return "";
    }
}
