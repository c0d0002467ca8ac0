#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Line settings in the terms of Qt Serial Port. The parity and stop-bit values are the codes the
// operations take (parity 0 none ... 4 space; stop bits 0 one, 1 one and a half, 2 two).
enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
enum class FlowControl : std::uint8_t { None, Hardware, Software };

struct PortSettings
{
    std::int32_t baudRate = 0;
    std::uint8_t dataBits = 0;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flowControl = FlowControl::None;
    bool dataTerminalReady = false;
    bool requestToSend = false;

    bool operator==(const PortSettings &) const = default;
};

// Time-outs in milliseconds: a one-byte read returns as soon as a byte waits, else after
// readByteMs with none; a frame's write must be out within writeFrameMs.
struct PortTimeouts
{
    int readByteMs = 0;
    int writeFrameMs = 0;

    bool operator==(const PortTimeouts &) const = default;
};

// What the system tells about a port, for a person choosing one.
struct PortDescription
{
    std::string name;        // as ListPorts gives it: "/dev/ttyUSB0", "COM3"
    std::string description; // "USB-Serial Controller"; may be empty
    std::string manufacturer;
    std::string vendorId; // four hex digits, empty when unknown
    std::string productId;
    std::string serialNumber;
};

// The seam between the link logic and the operating system's serial port. Every call is
// synchronous and reports success as true; the link turns failures into LinkStatus bits.
// One driver serves one port.
class SerialDriver
{
public:
    virtual ~SerialDriver() = default;

    virtual std::vector<std::string> ListPorts() = 0; // unsorted system names
    // The ports with what the system knows of them; by default just their names.
    virtual std::vector<PortDescription> DescribePorts()
    {
        std::vector<PortDescription> ports;
        for (const std::string &name : ListPorts())
            ports.push_back({name, {}, {}, {}, {}, {}});
        return ports;
    }
    virtual bool Open(const std::string &devicePath) = 0; // exclusive use
    virtual bool Close() = 0;                             // false when nothing is open
    virtual bool ReadSettings(PortSettings &settings) = 0;
    virtual bool WriteSettings(const PortSettings &settings) = 0;
    virtual bool ReadTimeouts(PortTimeouts &timeouts) = 0;
    virtual bool WriteTimeouts(const PortTimeouts &timeouts) = 0;
    virtual bool SetQueueSizes(std::uint32_t inputBytes, std::uint32_t outputBytes) = 0;
    virtual bool Purge() = 0; // abort pending I/O, empty both queues
    virtual bool Write(const std::uint8_t *bytes, std::uint32_t count, std::uint32_t &written) = 0;
    // Reads one byte: returns as soon as one waits, or after the read time-out with none.
    // `count` is what the call reports (0 or 1; a faulty driver may report more).
    virtual bool ReadByte(std::uint8_t &byte, std::uint32_t &count) = 0;
    virtual void Sleep(int milliseconds) = 0;
    virtual std::int64_t NowMs() = 0; // monotonic milliseconds
    // Why the last Open failed, in words a person can act on; empty when unknown.
    virtual std::string LastOpenError() const { return {}; }
};
