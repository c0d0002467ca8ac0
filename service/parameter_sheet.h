#pragma once
#include <QJsonArray>
#include <QString>

// The sheet of every parameter a unit keeps: code, caption, kind, unit, range or list entries,
// what the field carries (how far --force reaches), the device types that have it and why a
// number's range is what it is. `px550ctl params` prints it; docs/parameters.md holds its
// Markdown form.

// One object per parameter, in the parameter table's order: {"code", "caption", "kind"
// ("number" or "list"), "unit", "range": {"low", "high"} or "items": [{"code", "text"} and, for
// the resolution, "deviceType"], "field": {"low", "high"}, "forceable", "deviceTypes": [...],
// "why"}.
QJsonArray ParameterSheetJson();
// As a Markdown table (with its line ends).
QString ParameterSheetMarkdown();
// As plain text for a terminal, one block per parameter.
QString ParameterSheetText();
