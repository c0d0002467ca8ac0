/*
 * Builds the gateway's JSON payloads for positions, unit information and errors. The builders
 * start from the shared time and address fields, add their own and end in Compact, which writes
 * the object without line breaks. QJsonObject keeps its keys sorted, so a position comes out as
 * address, count, text, time, unit, whatever the order of the inserts.
 */
#include "service/gateway_payloads.h"

#include "params/code_tables.h"
#include "position/record_position.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject TimeAndAddress(const QDateTime &time, std::uint8_t address)
{
    return {{QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("address"), address}};
}

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ShowsDegrees(const DeviceParameterRecord &record)
{
    // As the numeric display decides: only the incremental rotary types fold into a turn.
    return record.Unit == 0 && record.Modulo360 == 1 &&
           (record.Type == E_Incr || record.Type == E_1Vpp);
}

} // namespace

// The type is checked before the unit, so a type outside M_Sens..E_SSI gives "" even with unit 0.
// With unit 0 and Modulo360 1, E_Incr gives "deg" but E_SSI gives "mm"; modulo has no effect on
// units 1 and 2.
const char *PositionUnitName(const DeviceParameterRecord &record)
{
    if (record.Type < M_Sens || record.Type > E_SSI)
        return "";
    switch (record.Unit) {
    case 0:
        return ShowsDegrees(record) ? "deg" : "mm";
    case 1:
        return "inch";
    case 2:
        return "ifrct";
    default:
        return "";
    }
}

QByteArray PositionJson(const QDateTime &time, std::uint8_t address,
                        const DeviceParameterRecord &record, double count)
{
    QJsonObject object = TimeAndAddress(time, address);
    // The cast drops a fraction, so 12.9 is sent as 12, while the text is made from the full
    // value.
    object.insert(QStringLiteral("count"), static_cast<qint64>(count));
    object.insert(QStringLiteral("text"),
                  QString::fromStdString(PositionTextFor(record, count).text));
    object.insert(QStringLiteral("unit"), QString::fromLatin1(PositionUnitName(record)));
    return Compact(object);
}

QByteArray InfoJson(const QDateTime &time, std::uint8_t address,
                    const DeviceParameterRecord &record)
{
    // A type without a mnemonic gives an empty "type"; "typeCode" still carries its number.
    const char *type = DeviceTypeMnemonic(record.Type);
    QJsonObject object = TimeAndAddress(time, address);
    object.insert(QStringLiteral("type"), QString::fromLatin1(type ? type : ""));
    object.insert(QStringLiteral("typeCode"), record.Type);
    object.insert(QStringLiteral("version"), QString::fromStdString(record.SoftwareVersion));
    object.insert(QStringLiteral("unit"), QString::fromLatin1(PositionUnitName(record)));
    return Compact(object);
}

QByteArray ErrorJson(const QDateTime &time, std::uint8_t address, const QString &error)
{
    QJsonObject object = TimeAndAddress(time, address);
    object.insert(QStringLiteral("error"), error);
    return Compact(object);
}
