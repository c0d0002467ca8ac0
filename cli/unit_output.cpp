/*
 * Turns a failure into a printed message and exit code, damage before silence, and value text into
 * JSON: string, number or null.
 */
#include "cli/unit_output.h"

int Failed(const UnitFailure &failure)
{
    PrintError(failure.message);
    if (failure.damaged)
        return Exit::DamagedReply;
    return failure.noReply ? Exit::NoReply : Exit::Differences;
}

QJsonValue JsonOf(const ParameterInfo &info, const QString &text)
{
    if (IsListParameter(info))
        return text;
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? QJsonValue(number) : QJsonValue();
}
