#pragma once
#include "gateway/line/line_facts.h"

// Where a line's poller puts what it learns, as it learns it. The line's worker hands each
// fact to the main thread; a test records them.
class LineOutput
{
public:
    virtual ~LineOutput() = default;
    virtual void Read(const UnitReading &reading) = 0;
    virtual void Known(const UnitKnown &known) = 0;
    virtual void Failed(const UnitFailed &failed) = 0;
    virtual void Drifted(const UnitDrifted &drifted) = 0;
    virtual void Line(const LineReport &report) = 0;
    // A round over the line's units ended (or found the line still lost).
    virtual void RoundDone(int line) = 0;
};
