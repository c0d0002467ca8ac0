#include "gateway/mqtt/payloads.h"

#include "gateway/mqtt/topics.h"
#include "lend/lend_protocol.h" // Compact: one JSON object on one line
#include "params/code_tables.h"
#include "params/device_parameters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject TimeAndAddress(const QDateTime &time, std::uint8_t address)
{
    return {{QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("address"), address}};
}

} // namespace

QByteArray PositionJson(const QDateTime &time, std::uint8_t address, const UnitDisplay &display,
                        std::int64_t count)
{
    const PositionText shown = PositionTextFor(display, count, DecimalPoint::Dot);
    QJsonObject object = TimeAndAddress(time, address);
    object.insert(QStringLiteral("count"), static_cast<qint64>(count));
    const std::optional<double> value = shown.Value();
    object.insert(QStringLiteral("value"), value ? QJsonValue(*value) : QJsonValue());
    object.insert(QStringLiteral("unit"), QString::fromLatin1(PositionUnitName(display)));
    object.insert(QStringLiteral("text"), QString::fromStdString(shown.text));
    return Compact(object);
}

QByteArray InfoJson(const QDateTime &time, std::uint8_t address, const UnitDescription &unit)
{
    const char *type = DeviceTypeMnemonic(unit.display.type);
    QJsonObject object = TimeAndAddress(time, address);
    object.insert(QStringLiteral("type"), QString::fromLatin1(type ? type : ""));
    object.insert(QStringLiteral("typeCode"), unit.display.type);
    object.insert(QStringLiteral("version"), QString::fromStdString(unit.softwareVersion));
    object.insert(QStringLiteral("unit"), QString::fromLatin1(PositionUnitName(unit.display)));
    return Compact(object);
}

QByteArray ErrorJson(const QDateTime &time, std::uint8_t address, const QString &error)
{
    QJsonObject object = TimeAndAddress(time, address);
    object.insert(QStringLiteral("error"), error);
    return Compact(object);
}

QByteArray DiscoveryJson(const std::string &prefix, std::uint8_t address,
                         const UnitDescription &described, const std::string &gatewayStatusTopic)
{
    const QString id = QString::fromStdString(DiscoveryObjectId(prefix, address));
    const QString positionTopic =
        QString::fromStdString(TopicOf(prefix, address, UnitTopic::Position));
    const char *type = DeviceTypeMnemonic(described.display.type);
    const QString unit = QString::fromLatin1(PositionUnitName(described.display));
    QJsonObject config{
        {QStringLiteral("name"), QStringLiteral("Position")},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + id},
        {QStringLiteral("state_topic"), positionTopic},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}")},
        {QStringLiteral("json_attributes_topic"), positionTopic},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("availability"),
         QJsonArray{
             QJsonObject{{QStringLiteral("topic"), QString::fromStdString(gatewayStatusTopic)}},
             QJsonObject{
                 {QStringLiteral("topic"),
                  QString::fromStdString(TopicOf(prefix, address, UnitTopic::Availability))}}}},
        {QStringLiteral("device"),
         QJsonObject{
             {QStringLiteral("identifiers"), QJsonArray{id}},
             {QStringLiteral("name"), QStringLiteral("PX550 %1 address %2")
                                          .arg(QString::fromStdString(prefix))
                                          .arg(address)},
             {QStringLiteral("model"), type ? QStringLiteral("PX550 %1").arg(QLatin1String(type))
                                            : QStringLiteral("PX550")}}},
    };
    if (!described.softwareVersion.empty()) {
        QJsonObject device = config.value(QStringLiteral("device")).toObject();
        device.insert(QStringLiteral("sw_version"),
                      QString::fromStdString(described.softwareVersion));
        config.insert(QStringLiteral("device"), device);
    }
    // Home Assistant's own spelling of the units; a length is a distance to it.
    if (unit == QLatin1String("deg")) {
        config.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("°"));
    } else if (!unit.isEmpty()) {
        config.insert(QStringLiteral("unit_of_measurement"), unit);
        config.insert(QStringLiteral("device_class"), QStringLiteral("distance"));
    }
    return Compact(config);
}

bool IsOwnDiscoveryConfig(const QByteArray &payload, const std::string &prefix,
                          std::uint8_t address)
{
    const QJsonObject config = QJsonDocument::fromJson(payload).object();
    return config.value(QStringLiteral("unique_id")).toString().toStdString() ==
               DiscoveryObjectId(prefix, address) &&
           config.value(QStringLiteral("state_topic")).toString().toStdString() ==
               TopicOf(prefix, address, UnitTopic::Position);
}

QByteArray DriftJson(const QDateTime &time, std::uint8_t address, const QString &referenceFile,
                     const std::vector<ProfileDifference> &differences)
{
    QJsonArray codes;
    QJsonObject values;
    for (const ProfileDifference &difference : differences) {
        const QString code = QString::fromStdString(difference.info.code);
        codes.append(code);
        values.insert(code, QJsonObject{{QStringLiteral("reference"), difference.fileText},
                                        {QStringLiteral("unit"), difference.unitText}});
    }
    const QJsonObject payload{{QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
                              {QStringLiteral("address"), address},
                              {QStringLiteral("reference"), referenceFile},
                              {QStringLiteral("codes"), codes},
                              {QStringLiteral("differences"), values}};
    return Compact(payload);
}
