#include "qt_serial_driver.h"

#include <QSerialPortInfo>
#include <QThread>

QtSerialDriver::QtSerialDriver()
    : start_(std::chrono::steady_clock::now())
{}

std::vector<std::string> QtSerialDriver::ListPorts()
{
    std::vector<std::string> names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names.push_back(info.portName().toStdString()); // "COM3"
#else
        names.push_back(info.systemLocation().toStdString()); // "/dev/ttyUSB0"
#endif
    }
    return names;
}

bool QtSerialDriver::Open(const std::string &devicePath)
{
    if (port_.isOpen() || devicePath.empty())
        return false;
    port_.setPortName(QString::fromStdString(devicePath));
    return port_.open(QIODevice::ReadWrite);
}

bool QtSerialDriver::Close()
{
    if (!port_.isOpen())
        return false;
    port_.close();
    return true;
}

bool QtSerialDriver::ReadSettings(PortSettings &settings)
{
    if (!port_.isOpen())
        return false;
    settings = settings_;
    settings.baudRate = static_cast<std::uint32_t>(port_.baudRate());
    settings.byteSize = static_cast<std::uint8_t>(port_.dataBits());
    switch (port_.parity()) {
    case QSerialPort::OddParity: settings.parity = 1; break;
    case QSerialPort::EvenParity: settings.parity = 2; break;
    case QSerialPort::MarkParity: settings.parity = 3; break;
    case QSerialPort::SpaceParity: settings.parity = 4; break;
    default: settings.parity = 0; break;
    }
    switch (port_.stopBits()) {
    case QSerialPort::OneAndHalfStop: settings.stopBits = 1; break;
    case QSerialPort::TwoStop: settings.stopBits = 2; break;
    default: settings.stopBits = 0; break;
    }
    settings.ctsFlowControl = port_.flowControl() == QSerialPort::HardwareControl;
    settings.softwareFlowOut = settings.softwareFlowIn =
        port_.flowControl() == QSerialPort::SoftwareControl;
    return true;
}

bool QtSerialDriver::WriteSettings(const PortSettings &settings)
{
    if (!port_.isOpen())
        return false;
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    if (settings.parity > 4 || settings.stopBits > 2 || settings.byteSize < 5 ||
        settings.byteSize > 8 || settings.baudRate == 0)
        return false;
    bool ok = port_.setBaudRate(static_cast<qint32>(settings.baudRate));
    ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.byteSize)) && ok;
    ok = port_.setParity(parities[settings.parity]) && ok;
    ok = port_.setStopBits(stops[settings.stopBits]) && ok;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (settings.ctsFlowControl)
        flow = QSerialPort::HardwareControl;
    else if (settings.softwareFlowOut || settings.softwareFlowIn)
        flow = QSerialPort::SoftwareControl;
    ok = port_.setFlowControl(flow) && ok;
    // A pseudo-terminal has no modem lines and refuses these; that is no fault of the port.
    port_.setDataTerminalReady(settings.dtrControl != 0);
    port_.setRequestToSend(settings.rtsControl != 0);
    port_.clearError();
    if (ok)
        settings_ = settings;
    return ok;
}

bool QtSerialDriver::ReadTimeouts(PortTimeouts &timeouts)
{
    if (!port_.isOpen())
        return false;
    timeouts = timeouts_;
    return true;
}

bool QtSerialDriver::WriteTimeouts(const PortTimeouts &timeouts)
{
    if (!port_.isOpen())
        return false;
    timeouts_ = timeouts;
    return true;
}

bool QtSerialDriver::SetQueueSizes(std::uint32_t, std::uint32_t)
{
    // Qt keeps its own unbounded buffers; the system queues are large enough for 14-byte frames.
    return port_.isOpen();
}

bool QtSerialDriver::Purge()
{
    return port_.isOpen() && port_.clear(QSerialPort::AllDirections);
}

bool QtSerialDriver::Write(const std::uint8_t *bytes, std::uint32_t count, std::uint32_t &written)
{
    written = 0;
    if (!port_.isOpen())
        return false;
    port_.clearError();
    const qint64 queued = port_.write(reinterpret_cast<const char *>(bytes), count);
    if (queued < 0)
        return false;
    const int timeout =
        static_cast<int>(timeouts_.writeTotalMultiplier * count + timeouts_.writeTotalConstant);
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(timeout > 0 ? timeout : -1))
            break;
    }
    written = static_cast<std::uint32_t>(queued - port_.bytesToWrite());
    return written == count;
}

bool QtSerialDriver::ReadByte(std::uint8_t &byte, std::uint32_t &count)
{
    count = 0;
    if (!port_.isOpen())
        return false;
    if (port_.bytesAvailable() == 0) {
        port_.clearError();
        const int timeout =
            static_cast<int>(timeouts_.readTotalMultiplier + timeouts_.readTotalConstant);
        if (!port_.waitForReadyRead(timeout > 0 ? timeout : 0)) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                return false;
        }
    }
    char c = 0;
    if (port_.bytesAvailable() > 0 && port_.getChar(&c)) {
        byte = static_cast<std::uint8_t>(c);
        count = 1;
    }
    return true;
}

void QtSerialDriver::Sleep(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

std::int64_t QtSerialDriver::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}
