#pragma once
#include "position/unit_display.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <cstdint>

// What a line's worker tells the main thread, by queued signals, for the faces that answer from
// the last poll (Modbus TCP, health and metrics) and never wait for the wire.

// One poll of one unit: after every question asked of it, answered or not.
struct UnitReading
{
    int line = 0; // the line's index, in the order the lines were given (0 for the first)
    std::uint8_t address = 0;
    bool answered = false;    // this poll had its answer
    bool online = false;      // the unit counts as available now
    bool hasPosition = false; // a position was read since the gateway (or the line) started
    std::int64_t count = 0;   // the last position count read
    UnitDisplay display;      // how the count is shown (decimals, unit); type -1 while unknown
    QDateTime readAt;         // when `count` was read (UTC)
    int responseMs = -1;      // this poll's reply time, when answered
};

// A line opened, lost or let go.
struct LineReport
{
    enum State {
        Open,    // the port is open and polled
        Lost,    // the port failed or could not be opened; it is opened again and again
        Stopped, // the line was removed or the gateway ends: its units are signed off
    };
    int line = 0;
    State state = Open;
    QString why; // Lost: the system's words
};

Q_DECLARE_METATYPE(UnitReading)
Q_DECLARE_METATYPE(LineReport)
