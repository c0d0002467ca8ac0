#pragma once
#include "link/device_frame.h"
#include "tests/support/sim_process.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The program's side of the virtual unit's pseudo-terminal as a plain raw descriptor: every
// byte the unit sends is seen exactly as it came, stray bytes included.
class RawLine
{
public:
    explicit RawLine(const std::string &path);
    ~RawLine();
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const std::vector<std::uint8_t> &bytes);
    bool Send(const DeviceFrame &frame);
    // Up to `count` bytes, waiting at most timeoutMs for all of them.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs = 2000);
    std::optional<DeviceFrame> ReadFrame(int timeoutMs = 2000);
    // Sends a request and reads the next 14 bytes as its answer.
    std::optional<DeviceFrame> Transact(const DeviceFrame &request);

private:
    int fd_ = -1;
};

DeviceFrame Request(std::uint8_t address, const char *command, std::int32_t value = 0);
DeviceFrame Request(std::uint8_t address, const char *command, const FrameData &data);

// Returns once everything the unit printed so far has been collected: the acknowledgement of
// a control line comes after it.
inline bool Settle(SimProcess &sim)
{
    return sim.Control("sync");
}

// A unit started with `arguments` and the line to it, opened.
struct SimOnLine
{
    explicit SimOnLine(const QStringList &arguments = {})
        : sim(arguments)
        , line(sim.Path())
    {
    }
    bool Ready() const { return sim.Started() && line.IsOpen(); }
    SimProcess sim;
    RawLine line;
};
