#pragma once
#include "gateway/line/drift_watch.h"
#include "position/unit_display.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// What a line learns, as plain values. Its worker hands each to the main thread by a queued
// signal, in the order it was learnt; there the wings (MQTT, the faces, the history) make of
// them what they serve. Nothing here is a topic or a payload.

// What the gateway knows of a unit once it has read it: how its position is shown, and its
// software version ("H1-S5").
struct UnitDescription
{
    UnitDisplay display;
    std::string softwareVersion;
};

// One poll of one unit: after every question asked of it, answered or not. `answered` means a
// new position: a poll's, or one the unit streamed to a client the line is lent to.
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

// The unit was read whole (type, display, version), or its display changed.
struct UnitKnown
{
    int line = 0;
    std::uint8_t address = 0;
    UnitDescription described;
    QDateTime at;
};

// The unit stopped answering (once, not at every probe that finds it silent).
struct UnitFailed
{
    int line = 0;
    std::uint8_t address = 0;
    QString error; // the failure as the link words it
    QDateTime at;
};

// The unit against its reference profile: what differs now, and the values that changed at the
// unit since the last look (none at the first look, or after a set the gateway made).
struct UnitDrifted
{
    int line = 0;
    std::uint8_t address = 0;
    QString referenceFile;
    std::vector<ProfileDifference> differences;
    std::vector<DriftChange> changes;
    UnitDescription described;
    QDateTime at;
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
    QString why;   // Lost: the system's words
    QString error; // Lost after it was open: what each of its units failed with
    QDateTime at;
};

Q_DECLARE_METATYPE(UnitReading)
Q_DECLARE_METATYPE(UnitKnown)
Q_DECLARE_METATYPE(UnitFailed)
Q_DECLARE_METATYPE(UnitDrifted)
Q_DECLARE_METATYPE(LineReport)
