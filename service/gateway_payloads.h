#pragma once
#include "params/device_parameters.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

// The gateway's messages, each one JSON object on one line.

// The "unit" of a position message: how the window shows the record's count.
// "mm", "inch", "ifrct" or "deg" (a rotary encoder shown modulo 360); "" when unknown.
const char *PositionUnitName(const DeviceParameterRecord &record);

// {"time": ..., "address": N, "count": C, "text": "...", "unit": "..."}
QByteArray PositionJson(const QDateTime &time, std::uint8_t address,
                        const DeviceParameterRecord &record, double count);
// What the unit is: {"time", "address", "type", "typeCode", "version", "unit"}.
QByteArray InfoJson(const QDateTime &time, std::uint8_t address,
                    const DeviceParameterRecord &record);
// Why it stopped answering: {"time", "address", "error"}.
QByteArray ErrorJson(const QDateTime &time, std::uint8_t address, const QString &error);
