#pragma once
#include "cli/cli_context.h"
#include "service/parameter_values.h"
#include "service/unit_identity.h"

#include <QJsonValue>
#include <QString>

// What the commands that talk to a unit share in their output.

// Tells the unit's failure on stderr; returns its exit code: 7 a damaged reply, 4 no reply,
// else 1.
int Failed(const UnitFailure &failure);

// A parameter's value as JSON: a number as a number, a list entry as its text; none (null) for
// a text that is no value ("(no valid reply)").
QJsonValue JsonOf(const ParameterInfo &info, const QString &text);
