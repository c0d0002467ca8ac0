#pragma once
#include "gateway/line/line_report.h"

#include <QByteArray>
#include <string>

// Where a line's poller puts what it learns: messages for the broker and reports for the
// faces. The line's worker hands them to the main thread; nothing here waits for the broker.
class LineOutput
{
public:
    virtual ~LineOutput() = default;
    // The latest per topic is kept and retained (a unit's info, availability, error).
    virtual void SetState(const std::string &topic, const QByteArray &payload) = 0;
    // A message that is not retained (a position, a set's result).
    virtual void Send(const std::string &topic, const QByteArray &payload) = 0;
    virtual void Reading(const UnitReading &reading) = 0;
    virtual void Report(const LineReport &report) = 0;
};
