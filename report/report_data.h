#pragma once
#include "service/history/history_entry.h"

#include <QString>
#include <optional>
#include <vector>

// What a commissioning report shows, as plain texts and numbers: the gathering fills it from
// the units, the PDF is drawn from it alone (no wire), so the layout can be tried on made-up
// data.

enum class PaperSize { A4, Letter };

// One parameter of the unit's type, as the unit answered.
struct ReportParameter
{
    QString code;  // "PPR"
    QString name;  // the window's caption: "PPr"
    QString value; // "2048", "Down"
    QString unit;  // what a number counts ("pulses"); empty for a list
    QString range; // "1..2147483647", or the list's entries "Up, Down"
};

// Where the unit differs from the reference profile.
struct ReportDifference
{
    QString code;
    QString name;
    QString reference; // the profile's value
    QString unit;      // the unit's value
};

struct ReportTracePoint
{
    double seconds = 0; // since the first position
    double value = 0;   // as the display shows it, or the bare count
};

// A few seconds of the unit's cyclic transmission.
struct ReportTrace
{
    std::vector<ReportTracePoint> points;
    QString valueUnit;  // "mm", "inch", "deg"; "count" for bare counts
    int cycleMs = 0;    // as the unit was asked to send
    double seconds = 0; // how long it was recorded
    QString problem;    // why there is no trace, or why it ended early; empty when fine
};

struct ReportUnit
{
    int address = 0;
    QString deviceType;      // "E_SSI"; empty when the unit could not be read
    QString softwareVersion; // "H1-S5"
    QString readAt;          // when it was read, ISO 8601 UTC
    // Non-empty: the unit could not be read, and this says why; the page shows only this.
    QString failure;
    std::vector<ReportParameter> parameters;

    // The reference profile's name when one was given; then `differences` holds what differs.
    QString referenceName;
    std::vector<ReportDifference> differences;

    // The recent writes to the unit, oldest first; when the store could not be read,
    // `historyProblem` says why.
    std::vector<HistoryEntry> history;
    QString historyProblem;
    QString historyStore; // where it was read, as the operator names it

    ReportTrace trace;
};

// The cover's fields: an empty one becomes a line to fill in by hand.
struct ReportCover
{
    QString line;    // the port or lent line
    QString dateUtc; // "2026-12-17 10:42 UTC"
    QString site;
    QString technician;
    QString program; // "px550ctl 1.0"
    QString referenceName;
};

struct ReportData
{
    ReportCover cover;
    std::vector<ReportUnit> units;
};
