#pragma once
#include "gateway/line/line_facts.h"
#include "position/unit_display.h"
#include "service/unit_profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>

// The gateway's messages, each one JSON object on one line, and Home Assistant's view of them.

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
// address (gateway/mqtt/topics.h). A unit not read yet (absent, or not answered so far) gets
// its entity too, without a unit of measurement or version until it is known. It is available
// while the gateway's status (`gatewayStatusTopic`) and the unit's availability say "online".
QByteArray DiscoveryJson(const std::string &prefix, std::uint8_t address,
                         const UnitDescription &unit, const std::string &gatewayStatusTopic);
// A config on a discovery topic is one a gateway of this prefix published for `address`.
bool IsOwnDiscoveryConfig(const QByteArray &payload, const std::string &prefix,
                          std::uint8_t address);

// The drift topic's payload:
//   {"time":"2026-01-02T03:04:05.678Z","address":5,"reference":"unit5.json","codes":["PPR"],
//    "differences":{"PPR":{"reference":"2048","unit":"1024"}}}
// "codes" is empty when the unit holds its reference.
QByteArray DriftJson(const QDateTime &time, std::uint8_t address, const QString &referenceFile,
                     const std::vector<ProfileDifference> &differences);
