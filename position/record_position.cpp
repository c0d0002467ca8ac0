#include "position/record_position.h"

#include <QLocale>

PositionText PositionTextFor(const DeviceParameterRecord &record, double count)
{
    PositionSelectors selectors;
    selectors.unit = record.Unit;
    selectors.type = record.Type;
    selectors.resolutionUm = record.ResolutionUm;
    selectors.decimals = record.Decimals;
    selectors.modulo360 = record.Modulo360;
    selectors.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    return ConvertPosition(count, selectors);
}
