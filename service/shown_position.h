#pragma once
#include "position/unit_display.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

// A position count with the text and unit the window shows for it, for the command line's
// info, position and stream.
struct ShownPosition
{
    qint64 count = 0;
    std::optional<double> value; // 12.34; none for an overflow text or an unknown display
    QString text; // "12.34", always with a dot; empty when the display's unit or type is unknown
    QString unit; // "mm", "inch", "ifrct", "deg"; empty likewise
};

ShownPosition ShowPosition(const UnitDisplay &display, std::int64_t count);
// {"count": 1234, "value": 12.34, "text": "12.34", "unit": "mm"} (value null when none)
QJsonObject ShownPositionJson(const ShownPosition &position);
// "12.34 mm (count 1234)", or "count 1234" when nothing is shown.
QString ShownPositionText(const ShownPosition &position);
