#pragma once
#include <QJsonArray>
#include <QString>
#include <vector>

// The sheet of every parameter a unit keeps: code, caption, kind, unit, range or list entries,
// what the field carries (how far --force reaches), the device types that have it and why a
// number's range is what it is. `px550ctl params` prints it; docs/parameters.md holds its
// Markdown form.

// One object per parameter, in the catalogue's order: {"code", "caption", "kind"
// ("number" or "list"), "unit", "range": {"low", "high"} (a number) or "values": [{"code",
// "text"} and, for the resolution, "type"] (a list), "field": {"low", "high"}, "forceable",
// "types": [device types], "why"}.
QJsonArray ParameterSheetJson();

// A parameter's line of the sheet as texts.
struct ParameterSheetLine
{
    QString code, caption, kind, unit;
    QString values; // "1..2147483647", or "Up (0), Down (1)"
    QString force;  // what --force reaches: "0..255"
    QString types;  // "all", or "E_Incr E_1Vpp"
    QString why;
};
std::vector<ParameterSheetLine> ParameterSheetLines();

// As a Markdown table (with its line ends).
QString ParameterSheetMarkdown();
