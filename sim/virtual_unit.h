#pragma once
#include "sim/fault_set.h"
#include "sim/frame_assembler.h"
#include "sim/line_output.h"
#include "sim/unit_model.h"
#include "sim/wire_output.h"

#include <optional>
#include <string>

// The unit on the line: reads requests from its port, answers them through the fault set,
// streams its position after STAR and reports every frame on standard output.
class VirtualUnit
{
public:
    // Streams faster than a frame's own wire time could never keep up.
    static constexpr int MinimumCycleMs = 20;
    static constexpr std::uint8_t NoiseByte = 0x55;

    VirtualUnit(int portFd, bool paced, LineOutput &out, SimTime now);

    UnitModel &Model() { return model_; }
    FaultSet &Faults() { return faults_; }
    void SetNoiseEvery(int frames) { noiseEvery_ = frames; }
    void SendNoise(SimTime now);

    // Bytes read from the port.
    void OnInput(const std::uint8_t *bytes, std::size_t count, SimTime now);
    // Everything that falls due by `now`: the quiet gap, stream frames, paced bytes.
    // False when the port failed.
    bool OnTime(SimTime now);
    std::optional<SimTime> NextDeadline() const;
    bool WaitingForPort() const { return wire_.WaitingForPort(); }
    void PortWritable() { wire_.PortWritable(); }
    bool PortFailed() const { return portFailed_; }

private:
    void OnFrame(const DeviceFrame &request, SimTime firstByte, SimTime now);
    void StartStream(std::int32_t cycleMs, SimTime now);
    void SendStreamFrames(SimTime now);
    void Send(const DeviceFrame &frame, SimTime earliest, SimTime now);
    void WriteDue(SimTime now);

    int portFd_;
    bool paced_;
    LineOutput &out_;
    UnitModel model_;
    FaultSet faults_;
    FrameAssembler assembler_;
    WireOutput wire_;
    bool portFailed_ = false;

    bool streaming_ = false;
    SimClock::duration streamCycle_{};
    SimTime nextStreamFrame_{};
    long streamFrames_ = 0;
    int noiseEvery_ = 0;
};
