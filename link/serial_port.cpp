/*
 * Keeps the program's one serial port as global state and drives it through the active driver.
 * Opening runs a fixed chain of open, line settings, time-outs and queue sizes, and PortIsOpen
 * becomes true only if the whole chain succeeds. The setters change one field of LineSettings and
 * write the whole set back. Results are bit masks in which 0 means success, so the bits of several
 * failed steps can be joined with OR.
 */
#include "serial_port.h"

#include <QCollator>
#include <QString>
#include <algorithm>

bool PortIsOpen = false;
std::string PortName;
std::string DevicePath;
PortSettings LineSettings;
PortTimeouts LineTimeouts;
std::vector<std::string> PortList;

const std::vector<std::string> &ListSerialPorts()
{
    PortList = ActiveDriver().ListPorts();
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false); // plain text order: COM10 before COM2
    // Names that differ only in case compare as equal here, and the stable sort keeps them in the
    // order the driver gave.
    std::stable_sort(PortList.begin(), PortList.end(),
                     [&](const std::string &a, const std::string &b) {
                         return collator.compare(QString::fromStdString(a),
                                                 QString::fromStdString(b)) < 0;
                     });
    return PortList;
}

LinkStatus OpenPort()
{
    // Returning before DevicePath is assigned keeps it naming the device that is really open.
    if (PortIsOpen)
        return LinkBit::PortAlreadyOpen;
    // The driver resolves a bare name ("COM3", "ttyUSB0") or takes a full path as it is.
    DevicePath = PortName;
    SerialDriver &driver = ActiveDriver();
    LinkStatus status = LinkBit::OpenFailed;
    // The chain stops at the first failure, so nothing is configured on a device that did not
    // open. The bits of the inner steps are not passed on: a failed ConfigurePort also comes out
    // as plain OpenFailed.
    if (driver.Open(DevicePath) && ConfigurePort() == 0 && SetPortTimeouts() == 0 &&
        driver.SetQueueSizes(PortQueueBytes, PortQueueBytes))
        status = 0;
    // A handle opened before a later step failed stays held; ClosePort releases it.
    PortIsOpen = (status == 0);
    return status;
}

LinkStatus ClosePort()
{
    // After a failed close PortIsOpen keeps its value, so an open port still counts as open and
    // OpenPort refuses it.
    if (!ActiveDriver().Close())
        return LinkBit::CloseFailed;
    PortIsOpen = false;
    return 0;
}

LinkStatus PurgePort() { return ActiveDriver().Purge() ? 0 : LinkBit::PurgeFailed; }

LinkStatus ConfigurePort()
{
    SerialDriver &driver = ActiveDriver();
    // Reading first lets the fields not assigned below, such as baud rate and parity, keep the
    // values the driver reports.
    if (!driver.ReadSettings(LineSettings))
        return LinkBit::ConfigureFailed;
    // No flow control of any kind, DTR and RTS held off, NUL bytes kept, errors never abort.
    LineSettings.length = 28;
    LineSettings.binary = true;
    LineSettings.parityCheck = false;
    LineSettings.ctsFlowControl = false;
    LineSettings.dsrFlowControl = false;
    LineSettings.dtrControl = 0;
    LineSettings.dsrSensitivity = false;
    LineSettings.txContinueOnXoff = false;
    LineSettings.softwareFlowOut = false;
    LineSettings.softwareFlowIn = false;
    LineSettings.replaceErrors = false;
    LineSettings.discardNulls = false;
    LineSettings.rtsControl = 0;
    LineSettings.abortOnError = false;
    return driver.WriteSettings(LineSettings) ? 0 : LinkBit::ConfigureFailed;
}

LinkStatus SetPortTimeouts()
{
    SerialDriver &driver = ActiveDriver();
    if (!driver.ReadTimeouts(LineTimeouts))
        return LinkBit::TimeoutsFailed;
    // One-byte reads return at once when a byte waits, else after 1 + 250 ms.
    LineTimeouts.readInterval = 15;
    LineTimeouts.readTotalMultiplier = 1;
    LineTimeouts.readTotalConstant = 250;
    LineTimeouts.writeTotalMultiplier = 1;
    LineTimeouts.writeTotalConstant = 250;
    return driver.WriteTimeouts(LineTimeouts) ? 0 : LinkBit::TimeoutsFailed;
}

LinkStatus ReadPortState()
{
    return ActiveDriver().ReadSettings(LineSettings) ? 0 : LinkBit::ReadStateFailed;
}

LinkStatus WritePortState()
{
    return ActiveDriver().WriteSettings(LineSettings) ? 0 : LinkBit::WriteStateFailed;
}

LinkStatus SelectPort(const std::string &name)
{
    LinkStatus status = 0;
    // Taken before ClosePort, which clears the flag. If that close fails, OpenPort still runs and
    // adds PortAlreadyOpen, while PortName already holds the new name.
    const bool reopen = PortIsOpen;
    if (reopen)
        status |= ClosePort();
    PortName = name;
    if (reopen)
        status |= OpenPort();
    return status == 0 ? 0 : status | LinkBit::SelectPortFailed;
}

namespace {
// The setters' shared pattern: read, change one field, write back, even after a failed read.
template<typename Field, typename Value>
LinkStatus SetLineField(Field PortSettings::*field, Value value, LinkStatus ownBit)
{
    LinkStatus status = ReadPortState();
    // The cast turns a plain code into the field's type without a range check: parity code 2
    // becomes Parity::Even.
    LineSettings.*field = static_cast<Field>(value);
    status |= WritePortState();
    // The setter's own bit joins the cause: a failed write in SetBaudRate gives WriteStateFailed |
    // BaudRateFailed.
    return status == 0 ? 0 : status | ownBit;
}
} // namespace

LinkStatus SetBaudRate(std::int32_t baudRate)
{
    return SetLineField(&PortSettings::baudRate, baudRate, LinkBit::BaudRateFailed);
}

LinkStatus SetByteSize(std::uint8_t dataBits)
{
    return SetLineField(&PortSettings::byteSize, dataBits, LinkBit::ByteSizeFailed);
}

LinkStatus SetParity(std::uint8_t parityCode)
{
    return SetLineField(&PortSettings::parity, parityCode, LinkBit::ParityFailed);
}

LinkStatus SetStopBits(std::uint8_t stopBitsCode)
{
    return SetLineField(&PortSettings::stopBits, stopBitsCode, LinkBit::StopBitsFailed);
}

// Resets variables only and does not call the driver, so a device that is open stays open there.
// PortList keeps its names.
void ResetPortState()
{
    PortIsOpen = false;
    PortName.clear();
    DevicePath.clear();
    LineSettings = {};
    LineTimeouts = {};
}
