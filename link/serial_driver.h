#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Line settings as the port keeps them. Codes follow the usual serial conventions:
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a half, 2 two.
struct PortSettings
{
    std::uint32_t length = 28;
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
    bool binary = true;
    bool parityCheck = false;
    bool ctsFlowControl = false;
    bool dsrFlowControl = false;
    std::uint8_t dtrControl = 0; // 0: held off
    bool dsrSensitivity = false;
    bool txContinueOnXoff = false;
    bool softwareFlowOut = false;
    bool softwareFlowIn = false;
    bool replaceErrors = false;
    bool discardNulls = false;
    std::uint8_t rtsControl = 0; // 0: held off
    bool abortOnError = false;
};

// Time-outs in milliseconds. A read of n bytes gives up after
// readTotalMultiplier * n + readTotalConstant with nothing waiting.
struct PortTimeouts
{
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

// The seam between the link logic and the operating system's serial port. Every call is
// synchronous and reports success as true; the link turns failures into LinkStatus bits.
class SerialDriver
{
public:
    virtual ~SerialDriver() = default;

    virtual std::vector<std::string> ListPorts() = 0;       // unsorted system names
    virtual bool Open(const std::string &devicePath) = 0;  // exclusive use
    virtual bool Close() = 0;                              // false when nothing is open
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
};

// The one driver the link uses. The program installs the QSerialPort driver at start;
// tests install a fake. Not owned.
void UseSerialDriver(SerialDriver *driver);
SerialDriver &ActiveDriver();
