#include "service/shown_position.h"

ShownPosition ShowPosition(const UnitDisplay &display, std::int64_t count)
{
    const PositionText text = PositionTextFor(display, count, DecimalPoint::Dot);
    ShownPosition shown;
    shown.count = count;
    shown.value = text.Value();
    shown.text = QString::fromStdString(text.text);
    shown.unit = QString::fromLatin1(PositionUnitName(display));
    return shown;
}

QJsonObject ShownPositionJson(const ShownPosition &position)
{
    // Without a value the key stays, holding null, so the object has the same four keys each time.
    return {{QStringLiteral("count"), position.count},
            {QStringLiteral("value"), position.value ? QJsonValue(*position.value) : QJsonValue()},
            {QStringLiteral("text"), position.text},
            {QStringLiteral("unit"), position.unit}};
}

QString ShownPositionText(const ShownPosition &position)
{
    if (position.text.isEmpty())
        return QStringLiteral("count %1").arg(position.count);
    return QStringLiteral("%1 %2 (count %3)").arg(position.text, position.unit).arg(position.count);
}
