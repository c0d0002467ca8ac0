#pragma once
#include "link/port_lock.h"
#include "link/serial_driver.h"

#include <QSerialPort>
#include <chrono>

// The production driver: Qt Serial Port, blocking calls on the UI thread (one byte at a time).
// Works on real ports and on pseudo-terminals; a port without modem lines refusing DTR/RTS
// is not a failure. A bare port name is resolved as ResolvePortPath does; an open device is
// ours alone (see PortClaim).
class QtSerialDriver : public SerialDriver
{
public:
    QtSerialDriver();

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
    QSerialPort port_;
    PortClaim claim_;
    PortSettings settings_;
    PortTimeouts timeouts_;
    std::chrono::steady_clock::time_point start_;
    std::string lastOpenError_;
};
