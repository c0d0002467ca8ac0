#pragma once
#include "sim/fault_set.h"
#include "sim/unit_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class SimLine;

// One unit on the line: its stored parameters and position, its faults and its position stream.
// It hears only the requests the line hands it (those to its address) and answers through the
// line.
class VirtualUnit
{
public:
    // Streams faster than a frame's own wire time could never keep up.
    static constexpr int MinimumCycleMs = 20;
    // Chaos output not yet due; more than this is not kept, whatever the line brings.
    static constexpr std::size_t MaxChaosBacklog = 4096; // bytes

    VirtualUnit(SimLine &line, SimTime now);
    VirtualUnit(const VirtualUnit &) = delete;
    VirtualUnit &operator=(const VirtualUnit &) = delete;

    UnitModel &Model() { return model_; }
    std::uint8_t Address() const { return model_.Address(); }
    void AddFault(const Fault &fault) { faults_.Add(fault); }
    // Ends every fault, chaos included; chaos output not yet sent never goes out.
    void ClearFaults();
    void SetNoiseEvery(int frames) { noiseEvery_ = frames; }
    // How long after a request the unit starts its reply; 0 (a prompt unit) by default.
    void SetReplyDelay(SimClock::duration delay) { replyDelay_ = delay; }

    // A request to this unit's address; `firstByte` is when its first byte arrived.
    void OnRequest(const DeviceFrame &request, SimTime firstByte, SimTime now);
    // Sends what falls due by `now`: stream frames and chaos output.
    void OnTime(SimTime now);
    std::optional<SimTime> NextDeadline() const;

private:
    void StartStream(std::int32_t cycleMs, SimTime now);
    void SendStreamFrames(SimTime now);
    void ScheduleChaos(ChaosReplies &chaos, const DeviceFrame &reply, SimTime due);
    void SendDueChaos(SimTime now);
    void SendDueReplies(SimTime now);

    SimLine &line_;
    UnitModel model_;
    FaultSet faults_;

    bool streaming_ = false;
    SimClock::duration streamCycle_{};
    SimTime nextStreamFrame_{};
    long streamFrames_ = 0;
    int noiseEvery_ = 0;

    SimClock::duration replyDelay_{};
    // Delayed replies wait here, not in the line's queue: a prompt unit asked in the meantime
    // answers before them, as on a real bus.
    std::multimap<SimTime, DeviceFrame> delayedReplies_;

    std::multimap<SimTime, std::vector<std::uint8_t>> chaosBacklog_;
    std::size_t chaosBacklogBytes_ = 0;
};
