#pragma once
#include "params/parameter_client.h"

#include <cstdint>
#include <functional>

// The unit streams its position by itself after STAR; the program only listens until STOP.

constexpr std::int32_t ShortestCycleMs = 100;
constexpr std::int32_t LongestCycleMs = 10000;

// The cycle time in use for a requested one: 100..10000 ms and a multiple of 4.
struct CycleTimeChoice
{
    std::int32_t cycleMs;
    bool corrected; // the operator's entry is rewritten with cycleMs
};
CycleTimeChoice ChooseCycleTime(std::int32_t requestedMs);

enum class CyclicFrame {
    None,     // nothing usable arrived in the budget, or the bytes failed the frame tests
    Rejected, // a frame from another address or with another command byte
    Position, // a position frame: the count is in the receipt
};

// What one tick of the stream brought.
struct CyclicReceipt
{
    CyclicFrame frame = CyclicFrame::None;
    std::int64_t count = 0;  // the position count of a Position frame
    bool portFailed = false; // the port itself failed (unplugged): nothing more will come
};

// How a stop ended.
struct StreamStop
{
    bool stopped = false;     // STOP was answered
    bool streamEnded = false; // and, when frames were kept, no position frame followed it
};

// For a stop that keeps every frame the stream still sends: its cycle, and what receives the
// count of each position frame that arrives before the stream ends.
struct StreamFramesWhileStopping
{
    std::int32_t cycleMs = 1000;
    std::function<void(std::int64_t count)> onPosition;
};

// Cyclic acquisition over one connection's client and link.
class CyclicAcquisition
{
public:
    explicit CyclicAcquisition(ParameterClient &client);

    // STAR to `address` with the cycle time; the echo must repeat the four data bytes.
    // Appends the error lines and "Setting Cyclic Time\t...   OK" or "...   FAIL".
    ParameterReply StartCyclicTransmission(std::uint8_t address, std::int32_t cycleMs);
    // STOP to `address`; appends "Stop Cyclic Time\t...   OK" or the FAIL lines.
    // Without `keep`, STOP is one command transaction: a position frame that comes before the
    // reply is rejected and the attempt repeated (the window's Stop). With `keep`, nothing
    // received is thrown away: each position frame that arrives before the STOP's reply is
    // handed on, and after the reply the unit must stay quiet for
    // a cycle; a frame that still comes is handed on too and STOP is sent again (up to three
    // sends).
    StreamStop StopCyclicTransmission(std::uint8_t address,
                                      const StreamFramesWhileStopping *keep = nullptr);

    // One timer tick: reads the next frame of the stream without sending anything and reports
    // every fault as the command transaction does. A position frame must come from the
    // address of the last request. After bytes that fail the frame tests the input is
    // discarded up to the next quiet gap, so one stray byte on the line costs one frame, not
    // the rest of the stream.
    CyclicReceipt ReceiveCyclicFrame();

private:
    ParameterClient &client_;
};
