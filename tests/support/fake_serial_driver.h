#pragma once
#include "link/device_frame.h"
#include "link/device_link.h"
#include "link/link_status.h"
#include "link/serial_driver.h"
#include "link/text_log.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A scripted serial port with simulated time: nothing here sleeps for real, so a silent unit
// costs no wall time, and every failure a real port can hardly show is one flag away.
class FakeSerialDriver : public SerialDriver
{
public:
    // What the unit answers to each written request; empty means silent.
    using Responder = std::function<std::vector<std::uint8_t>(const DeviceFrame &request)>;

    struct Failures
    {
        bool open = false, close = false, readSettings = false, writeSettings = false,
             readTimeouts = false, writeTimeouts = false, queueSizes = false, purge = false,
             write = false, read = false;
    };

    // --- script ---
    std::vector<std::string> ports;
    std::vector<std::string> openablePaths; // empty: any path opens
    Failures fail;
    Responder respond;
    int replyLatencyMs = 0;      // from the end of a request to the first reply byte
    int replyByteMs = 0;         // between reply bytes (0: all at once)
    int reportedWriteCount = -1; // bytes a write reports; -1: all of them
    int readReportsCount = -1;   // count a read reports for a waiting byte; -1: 1
    PortSettings driverSettings{1200, 7, Parity::Even, StopBits::OneAndHalf};
    PortTimeouts driverTimeouts;

    // Bytes that arrive on their own at a simulated time (a streaming unit, noise).
    void Deliver(const std::vector<std::uint8_t> &bytes, std::int64_t atMs, int byteMs = 0);
    void DeliverFrame(const DeviceFrame &frame, std::int64_t atMs, int byteMs = 0);

    // --- what happened ---
    bool isOpen = false;
    std::string openedPath;
    std::int64_t now = 0;
    std::vector<DeviceFrame> writtenFrames;
    std::vector<int> sleeps;
    int purges = 0;
    int reads = 0;
    PortSettings writtenSettings;
    PortTimeouts writtenTimeouts;
    std::uint32_t queueIn = 0, queueOut = 0;

    // --- SerialDriver ---
    std::vector<std::string> ListPorts() override { return ports; }
    bool Open(const std::string &devicePath) override;
    bool Close() override;
    bool ReadSettings(PortSettings &settings) override;
    bool WriteSettings(const PortSettings &settings) override;
    bool ReadTimeouts(PortTimeouts &timeouts) override;
    bool WriteTimeouts(const PortTimeouts &timeouts) override;
    bool SetQueueSizes(std::uint32_t inputBytes, std::uint32_t outputBytes) override;
    bool Purge() override;
    bool Write(const std::uint8_t *bytes, std::uint32_t count, std::uint32_t &written) override;
    bool ReadByte(std::uint8_t &byte, std::uint32_t &count) override;
    void Sleep(int milliseconds) override;
    std::int64_t NowMs() override { return now; }
    std::string LastOpenError() const override { return openError; }
    std::string openError; // what a failed open says (the system's words)

private:
    struct Arrival
    {
        std::int64_t atMs;
        std::uint8_t byte;
    };
    std::deque<Arrival> incoming_; // kept in arrival order
    void Insert(Arrival arrival);
};

// A reply frame (ACK 0x3A) as a unit would send it.
DeviceFrame ReplyFrame(std::uint8_t address, std::string_view command, std::int32_t value);
std::vector<std::uint8_t> Bytes(const DeviceFrame &frame);
// A responder that echoes each request as a well-formed reply (the unit's answer to a set).
FakeSerialDriver::Responder EchoResponder();

// A fresh fake port with its own link and empty logs for one test; tracing off (monitor hidden).
class FakeLinkFixtureState
{
public:
    FakeLinkFixtureState();
    // Opens the port on the fake, as a successful START leaves it.
    LinkStatus OpenFakePort();

    FakeSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    DeviceLink device{driver, statusLog, messageTrace};
};
