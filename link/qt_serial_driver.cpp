/*
 * Runs one serial port through QSerialPort, with a separate PortClaim that keeps the device locked
 * while it is open. Open takes the claim first and then lets Qt open the same path; the calls that
 * use the line return false on a closed port. Time-outs are only stored, and Write and ReadByte
 * apply them to their own waits. Those waits, and Sleep, block the thread until SetPaintingWait
 * supplies a function; from then on they run a nested event loop in WaitPainting, which tells that
 * function when a wait begins and ends.
 */
#include "link/qt_serial_driver.h"

#include "link/port_failure.h"
#include "link/port_path.h"

#include <QEventLoop>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

QtSerialDriver::QtSerialDriver()
    : start_(std::chrono::steady_clock::now())
{
}

namespace {

std::string NameOf(const QSerialPortInfo &info)
{
#ifdef Q_OS_WIN
    return info.portName().toStdString(); // "COM3"
#else
    return info.systemLocation().toStdString(); // "/dev/ttyUSB0"
#endif
}

// Four hexadecimal digits with leading zeros, so 26 becomes "001a". An unknown id gives an empty
// string, which sets it apart from a known id of 0, "0000".
std::string HexId(bool known, quint16 id)
{
    return known ? QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toStdString()
                 : std::string();
}

} // namespace

std::vector<std::string> QtSerialDriver::ListPorts()
{
    std::vector<std::string> names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names.push_back(NameOf(info));
    return names;
}

std::vector<PortDescription> QtSerialDriver::DescribePorts()
{
    std::vector<PortDescription> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.push_back({NameOf(info), info.description().toStdString(),
                         info.manufacturer().toStdString(),
                         HexId(info.hasVendorIdentifier(), info.vendorIdentifier()),
                         HexId(info.hasProductIdentifier(), info.productIdentifier()),
                         info.serialNumber().toStdString()});
    return ports;
}

bool QtSerialDriver::Open(const std::string &devicePath)
{
    // Cleared first, so a refusal for an open port or an empty path leaves no text from an earlier
    // attempt.
    lastOpenError_.clear();
    if (port_.isOpen() || devicePath.empty())
        return false;
    const std::string path = ResolvePortPath(devicePath);
    if (!claim_.Take(path, lastOpenError_))
        return false;
    // Qt takes the path as it is only when it starts with a slash; ResolvePortPath sees to that.
    port_.setPortName(QString::fromStdString(path));
    if (port_.open(QIODevice::ReadWrite))
        return true;
    // We could open and lock the device ourselves, so Qt's "permission" error can only be its
    // lock file under this name, kept by another program that honours such files.
    lastOpenError_ = port_.error() == QSerialPort::PermissionError
                         ? BusyOpenError({})
                         : port_.errorString().toStdString();
    // Without this the driver would go on holding the device's lock although no port is open.
    claim_.Release();
    return false;
}

bool QtSerialDriver::Close()
{
    // The claim goes in any case: a port Qt no longer counts as open must not keep the device
    // locked against the program that opens it next.
    const bool wasOpen = port_.isOpen();
    if (wasOpen)
        port_.close();
    claim_.Release();
    return wasOpen;
}

bool QtSerialDriver::ReadSettings(PortSettings &settings)
{
    if (!port_.isOpen())
        return false;
    // Starts from the last settings written, because DTR and RTS are not asked of the port; the
    // fields Qt reports then replace the rest.
    settings = settings_;
    settings.baudRate = port_.baudRate();
    settings.dataBits = static_cast<std::uint8_t>(port_.dataBits());
    switch (port_.parity()) {
    case QSerialPort::OddParity:
        settings.parity = Parity::Odd;
        break;
    case QSerialPort::EvenParity:
        settings.parity = Parity::Even;
        break;
    case QSerialPort::MarkParity:
        settings.parity = Parity::Mark;
        break;
    case QSerialPort::SpaceParity:
        settings.parity = Parity::Space;
        break;
    default:
        settings.parity = Parity::None;
        break;
    }
    switch (port_.stopBits()) {
    case QSerialPort::OneAndHalfStop:
        settings.stopBits = StopBits::OneAndHalf;
        break;
    case QSerialPort::TwoStop:
        settings.stopBits = StopBits::Two;
        break;
    default:
        settings.stopBits = StopBits::One;
        break;
    }
    switch (port_.flowControl()) {
    case QSerialPort::HardwareControl:
        settings.flowControl = FlowControl::Hardware;
        break;
    case QSerialPort::SoftwareControl:
        settings.flowControl = FlowControl::Software;
        break;
    default:
        settings.flowControl = FlowControl::None;
        break;
    }
    return true;
}

bool QtSerialDriver::WriteSettings(const PortSettings &settings)
{
    if (!port_.isOpen())
        return false;
    // Each table is indexed by the enumerator's number, so its order must match the enum: parity 2
    // picks EvenParity. The range test below keeps a value cast from a raw code, such as parity 5,
    // from reading past the end.
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    static const QSerialPort::FlowControl flows[] = {
        QSerialPort::NoFlowControl, QSerialPort::HardwareControl, QSerialPort::SoftwareControl};
    const auto parity = static_cast<std::size_t>(settings.parity);
    const auto stopBits = static_cast<std::size_t>(settings.stopBits);
    const auto flow = static_cast<std::size_t>(settings.flowControl);
    if (parity >= std::size(parities) || stopBits >= std::size(stops) || flow >= std::size(flows) ||
        settings.dataBits < 5 || settings.dataBits > 8 || settings.baudRate <= 0)
        return false;
    bool ok = port_.setBaudRate(settings.baudRate);
    // The call stands before `&& ok` so that each setter runs even after one has failed.
    ok = port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) && ok;
    ok = port_.setParity(parities[parity]) && ok;
    ok = port_.setStopBits(stops[stopBits]) && ok;
    ok = port_.setFlowControl(flows[flow]) && ok;
    // A pseudo-terminal has no modem lines and refuses these; that is no fault of the port.
    port_.setDataTerminalReady(settings.dataTerminalReady);
    port_.setRequestToSend(settings.requestToSend);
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
    // This only queues the bytes in Qt's buffer; the waits below see them out.
    const qint64 queued = port_.write(reinterpret_cast<const char *>(bytes), count);
    if (queued < 0)
        return false;
    // Bounds each wait, not the whole write: progress starts a new one. Zero or less waits without
    // limit.
    const int timeout = timeouts_.writeFrameMs;
    while (port_.bytesToWrite() > 0) {
        if (waitChanged_) {
            const qint64 before = port_.bytesToWrite();
            WaitPainting(WaitFor::BytesWritten, timeout > 0 ? timeout : -1);
            if (port_.bytesToWrite() == before || port_.error() != QSerialPort::NoError)
                break;
        } else if (!port_.waitForBytesWritten(timeout > 0 ? timeout : -1)) {
            break;
        }
    }
    // Counts what has left Qt's buffer: 14 queued with 4 still waiting gives 10 and a false
    // result.
    written = static_cast<std::uint32_t>(queued - port_.bytesToWrite());
    return written == count;
}

// A time-out is no failure: it returns true with count 0 and leaves `byte` alone. False means a
// closed port or a real error, also with count 0.
bool QtSerialDriver::ReadByte(std::uint8_t &byte, std::uint32_t &count)
{
    count = 0;
    if (!port_.isOpen())
        return false;
    if (port_.bytesAvailable() == 0) {
        port_.clearError();
        // Unlike in Write, zero or less means no waiting for a byte.
        const int timeout = timeouts_.readByteMs;
        if (waitChanged_) {
            // A look without waiting first: after a lost device Qt stops watching the port, so
            // only a look of its own finds the loss again, as every blocking wait does.
            const bool ready = port_.waitForReadyRead(0);
            const auto looked = port_.error();
            if (!ready && (looked == QSerialPort::NoError || looked == QSerialPort::TimeoutError)) {
                port_.clearError();
                WaitPainting(WaitFor::Bytes, timeout > 0 ? timeout : 0);
            }
            // WaitPainting returns nothing, so the port's error has to tell a lost device from a
            // plain time-out.
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                return false;
        } else if (!port_.waitForReadyRead(timeout > 0 ? timeout : 0)) {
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

void QtSerialDriver::Sleep(int milliseconds)
{
    if (waitChanged_ && milliseconds > 0)
        WaitPainting(WaitFor::Time, milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void QtSerialDriver::SetPaintingWait(std::function<void(bool waiting)> waitChanged)
{
    waitChanged_ = std::move(waitChanged);
}

// Runs an event loop until the awaited signal, a port error or the limit ends it; callers look at
// the port afterwards to learn how it went. waitChanged_ must be set, since it is called here
// without a test. Timers and other handlers of this thread run meanwhile.
void QtSerialDriver::WaitPainting(WaitFor what, int timeoutMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // the line's time-outs and pauses are milliseconds
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (what == WaitFor::Bytes)
        QObject::connect(&port_, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
    if (what == WaitFor::BytesWritten)
        QObject::connect(&port_, &QSerialPort::bytesWritten, &loop, &QEventLoop::quit);
    // A pause listens to no port signal, so it lasts its full time even if bytes arrive or the
    // port fails.
    if (what != WaitFor::Time)
        QObject::connect(&port_, &QSerialPort::errorOccurred, &loop, &QEventLoop::quit);
    // A negative limit leaves the timer stopped, and the port's signals have to end the wait.
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    // A copy: the function may be replaced by what runs in the loop.
    const std::function<void(bool)> told = waitChanged_;
    // Set before the function hears of the wait and cleared before it hears of the end, so
    // waiting_ already agrees with what it is told.
    waiting_ = true;
    told(true);
    // Input stays queued: the handler that waits here ends before the next one starts.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiting_ = false;
    told(false);
}

// Milliseconds since the driver was constructed. The steady clock does not follow changes of the
// system time, so callers can subtract two values to get a true duration.
std::int64_t QtSerialDriver::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}
