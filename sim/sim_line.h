#pragma once
#include "sim/frame_assembler.h"
#include "sim/line_output.h"
#include "sim/virtual_unit.h"
#include "sim/wire_output.h"

#include <memory>
#include <optional>
#include <vector>

// The line with its units, as on an RS-485 bus: it reads requests from the port and hands each
// to the units at its address (none there: no reply at all). Everything the units send leaves
// through one queue, whole frames at a time, and is logged to `frameLog` when there is one.
class SimLine
{
public:
    static constexpr std::uint8_t NoiseByte = 0x55;

    SimLine(int portFd, bool paced, LineOutput *frameLog);
    SimLine(const SimLine &) = delete;
    SimLine &operator=(const SimLine &) = delete;

    VirtualUnit &AddUnit(SimTime now);
    std::vector<VirtualUnit *> AllUnits() const;
    // The units that currently answer to `address`; normally one or none.
    std::vector<VirtualUnit *> UnitsAt(std::uint8_t address) const;
    bool Paced() const { return paced_; }

    // What the units put on the line.
    void SendFrame(const DeviceFrame &frame, SimTime earliest, SimTime now);
    void SendNoise(SimTime now);
    void SendChaos(const std::vector<std::uint8_t> &bytes, SimTime now);

    // Bytes read from the port.
    void OnInput(const std::uint8_t *bytes, std::size_t count, SimTime now);
    // Everything that falls due by `now`: the quiet gap, stream frames, chaos, paced bytes.
    // False when the port failed.
    bool OnTime(SimTime now);
    std::optional<SimTime> NextDeadline() const;
    bool WaitingForPort() const { return wire_.WaitingForPort(); }
    void PortWritable() { wire_.PortWritable(); }

private:
    void OnFrame(const DeviceFrame &request, SimTime firstByte, SimTime now);
    void WriteDue(SimTime now);
    void Log(std::string_view line);

    int portFd_;
    bool paced_;
    LineOutput *frameLog_; // none: nothing is logged
    FrameAssembler assembler_;
    WireOutput wire_;
    bool portFailed_ = false;
    std::vector<std::unique_ptr<VirtualUnit>> units_;
};
