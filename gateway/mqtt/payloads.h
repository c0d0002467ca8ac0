#pragma once
#include "position/unit_display.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>

// The gateway's messages, each one JSON object on one line, and Home Assistant's view of them.

// What the gateway knows of a unit once it has read it: how its position is shown, and its
// software version ("H1-S5").
struct UnitDescription
{
    UnitDisplay display;
    std::string softwareVersion;
};

// {"time", "address", "count", "value", "unit", "text"}: value is the position as a number in
// `unit` (a fraction display as decimal inches; null when the display shows no number), text
// exactly as the window shows it.
QByteArray PositionJson(const QDateTime &time, std::uint8_t address, const UnitDisplay &display,
                        std::int64_t count);
// What the unit is: {"time", "address", "type", "typeCode", "version", "unit"}.
QByteArray InfoJson(const QDateTime &time, std::uint8_t address, const UnitDescription &unit);
// Why it stopped answering: {"time", "address", "error"}.
QByteArray ErrorJson(const QDateTime &time, std::uint8_t address, const QString &error);

// Home Assistant discovery: one sensor per unit, named by the line (the topic prefix) and the
// address, e.g. px550_plant_line1_5.
std::string DiscoveryObjectId(const std::string &prefix, std::uint8_t address);
std::string DiscoveryTopic(const std::string &discoveryPrefix, const std::string &prefix,
                           std::uint8_t address);
// A unit not read yet (absent, or not answered so far) gets its entity too, without a unit
// of measurement or version until it is known.
QByteArray DiscoveryJson(const std::string &prefix, std::uint8_t address,
                         const UnitDescription &unit);
// A config on a discovery topic is one a gateway of this prefix published for `address`.
bool IsOwnDiscoveryConfig(const QByteArray &payload, const std::string &prefix,
                          std::uint8_t address);
