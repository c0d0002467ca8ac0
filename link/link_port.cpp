// The port half of DeviceLink: selecting, opening, configuring and closing its one port.
#include "link/device_link.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>

void SortPortNames(std::vector<std::string> &names)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false); // plain text order: COM10 before COM2
    std::stable_sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
}

const std::vector<std::string> &DeviceLink::ListSerialPorts()
{
    portList_ = driver_.ListPorts();
    SortPortNames(portList_);
    return portList_;
}

LinkStatus DeviceLink::OpenPort()
{
    if (portIsOpen_)
        return LinkBit::PortAlreadyOpen;
    // The driver resolves a bare name ("COM3", "ttyUSB0") or takes a full path as it is.
    devicePath_ = portName_;
    LinkStatus status = LinkBit::OpenFailed;
    if (driver_.Open(devicePath_) && ConfigurePort() == 0 && SetPortTimeouts() == 0 &&
        driver_.SetQueueSizes(PortQueueBytes, PortQueueBytes))
        status = 0;
    // A handle opened before a later step failed stays held; ClosePort releases it.
    portIsOpen_ = (status == 0);
    return status;
}

LinkStatus DeviceLink::ClosePort()
{
    if (!driver_.Close())
        return LinkBit::CloseFailed;
    portIsOpen_ = false;
    return 0;
}

LinkStatus DeviceLink::PurgePort()
{
    return driver_.Purge() ? 0 : LinkBit::PurgeFailed;
}

LinkStatus DeviceLink::ConfigurePort()
{
    if (!driver_.ReadSettings(lineSettings_))
        return LinkBit::ConfigureFailed;
    // No flow control of any kind, DTR and RTS held off.
    lineSettings_.flowControl = FlowControl::None;
    lineSettings_.dataTerminalReady = false;
    lineSettings_.requestToSend = false;
    return driver_.WriteSettings(lineSettings_) ? 0 : LinkBit::ConfigureFailed;
}

LinkStatus DeviceLink::SetPortTimeouts()
{
    if (!driver_.ReadTimeouts(lineTimeouts_))
        return LinkBit::TimeoutsFailed;
    // One-byte reads return at once when a byte waits, else after 1 + 250 ms; a frame's write
    // gets 1 ms a byte and 250 ms more.
    lineTimeouts_.readByteMs = 1 + 250;
    lineTimeouts_.writeFrameMs = FrameLength + 250;
    return driver_.WriteTimeouts(lineTimeouts_) ? 0 : LinkBit::TimeoutsFailed;
}

LinkStatus DeviceLink::ReadPortState()
{
    return driver_.ReadSettings(lineSettings_) ? 0 : LinkBit::ReadStateFailed;
}

LinkStatus DeviceLink::WritePortState()
{
    return driver_.WriteSettings(lineSettings_) ? 0 : LinkBit::WriteStateFailed;
}

LinkStatus DeviceLink::SelectPort(const std::string &name)
{
    LinkStatus status = 0;
    const bool reopen = portIsOpen_;
    if (reopen)
        status |= ClosePort();
    portName_ = name;
    if (reopen)
        status |= OpenPort();
    return status == 0 ? 0 : status | LinkBit::SelectPortFailed;
}

// The setters' shared pattern: read, change one field, write back, even after a failed read.
template<typename Field, typename Value>
LinkStatus DeviceLink::SetLineField(Field PortSettings::*field, Value value, LinkStatus ownBit)
{
    LinkStatus status = ReadPortState();
    lineSettings_.*field = static_cast<Field>(value);
    status |= WritePortState();
    return status == 0 ? 0 : status | ownBit;
}

LinkStatus DeviceLink::SetBaudRate(std::int32_t baudRate)
{
    return SetLineField(&PortSettings::baudRate, baudRate, LinkBit::BaudRateFailed);
}

LinkStatus DeviceLink::SetByteSize(std::uint8_t dataBits)
{
    return SetLineField(&PortSettings::dataBits, dataBits, LinkBit::ByteSizeFailed);
}

LinkStatus DeviceLink::SetParity(std::uint8_t parityCode)
{
    return SetLineField(&PortSettings::parity, parityCode, LinkBit::ParityFailed);
}

LinkStatus DeviceLink::SetStopBits(std::uint8_t stopBitsCode)
{
    return SetLineField(&PortSettings::stopBits, stopBitsCode, LinkBit::StopBitsFailed);
}

LinkStatus DeviceLink::OpenLine(const std::string &name, std::int32_t baudRate)
{
    LinkStatus status = SelectPort(name);
    status |= OpenPort();
    status |= SetBaudRate(baudRate);
    status |= SetByteSize(8);
    status |= SetParity(static_cast<std::uint8_t>(Parity::None));
    status |= SetStopBits(static_cast<std::uint8_t>(StopBits::One));
    return status;
}

std::int64_t DeviceLink::NowMs()
{
    return driver_.NowMs();
}

void DeviceLink::setBriefReads(int budgetMs)
{
    if (budgetMs > 0 && !briefReads_ && budgetMs < lineTimeouts_.readByteMs) {
        timeoutsBeforeBriefReads_ = lineTimeouts_;
        PortTimeouts quick = lineTimeouts_;
        quick.readByteMs = std::max(1, budgetMs / 10);
        driver_.WriteTimeouts(quick);
        briefReads_ = true;
    } else if (budgetMs <= 0 && briefReads_) {
        driver_.WriteTimeouts(timeoutsBeforeBriefReads_);
        briefReads_ = false;
    }
}
