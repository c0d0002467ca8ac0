#pragma once
#include "link/port_lock.h"
#include "link/serial_driver.h"

#include <QSerialPort>
#include <chrono>
#include <functional>

// The production driver: Qt Serial Port, blocking calls on the calling thread (one byte at a
// time). Works on real ports and on pseudo-terminals; a port without modem lines refusing
// DTR/RTS is not a failure. A bare port name is resolved as ResolvePortPath does; an open
// device is ours alone (see PortClaim).
class QtSerialDriver : public SerialDriver
{
public:
    QtSerialDriver();

    // Off by default: a wait for the line (a read, a write, a sleep) blocks the thread, and
    // nothing else of the caller runs meanwhile (the command line, the gateway). A window turns
    // this on so that it keeps painting: each wait then runs a local event loop that leaves
    // the operator's input queued for later. Timers and posted events of the caller do run in
    // it; `waitChanged` (true as a wait begins, false as it ends) lets the caller hold its own
    // back. An empty function turns it off again.
    void SetPaintingWait(std::function<void(bool waiting)> waitChanged);
    bool Waiting() const { return waiting_; }

    std::vector<std::string> ListPorts() override;
    std::vector<PortDescription> DescribePorts() override;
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
    std::int64_t NowMs() override;
    std::string LastOpenError() const override { return lastOpenError_; }

private:
    enum class WaitFor { Bytes, BytesWritten, Time };
    // Runs the local event loop until `what` happens or `timeoutMs` passes (< 0: no limit).
    void WaitPainting(WaitFor what, int timeoutMs);

    QSerialPort port_;
    std::function<void(bool)> waitChanged_;
    bool waiting_ = false;
    PortClaim claim_;
    PortSettings settings_;
    PortTimeouts timeouts_;
    std::chrono::steady_clock::time_point start_;
    std::string lastOpenError_;
};
