/*
 * Plays a serial port on a simulated clock, which in this code moves only when ReadByte waits or
 * Sleep is called. Bytes for the reader wait in one queue ordered by arrival time, filled by
 * Deliver directly or by Write with the responder's answer. ReadByte takes them from the front as
 * they fall due, and Purge drops those already due. The port operations refuse to work while the
 * port is closed or their failure flag is set, so a test has to open it first.
 */
#include "tests/support/fake_serial_driver.h"

#include "link/device_link.h"
#include "link/text_log.h"

#include <algorithm>

void FakeSerialDriver::Insert(Arrival arrival)
{
    // upper_bound places a byte behind those with the same time. With byteMs 0 a whole frame
    // shares one time, and its bytes still come out in the order they were delivered.
    auto at = std::upper_bound(incoming_.begin(), incoming_.end(), arrival.atMs,
                               [](std::int64_t t, const Arrival &a) { return t < a.atMs; });
    incoming_.insert(at, arrival);
}

void FakeSerialDriver::Deliver(const std::vector<std::uint8_t> &bytes, std::int64_t atMs,
                               int byteMs)
{
    // With atMs 100 and byteMs 2 the third byte is due at 104. Deliveries whose times overlap
    // interleave byte by byte.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        Insert({atMs + static_cast<std::int64_t>(i) * byteMs, bytes[i]});
}

void FakeSerialDriver::DeliverFrame(const DeviceFrame &frame, std::int64_t atMs, int byteMs)
{
    Deliver(Bytes(frame), atMs, byteMs);
}

bool FakeSerialDriver::Open(const std::string &devicePath)
{
    // Opening a port that is already open fails and leaves openedPath as it was.
    if (isOpen || fail.open)
        return false;
    if (!openablePaths.empty() &&
        std::find(openablePaths.begin(), openablePaths.end(), devicePath) == openablePaths.end())
        return false;
    isOpen = true;
    openedPath = devicePath;
    return true;
}

bool FakeSerialDriver::Close()
{
    if (!isOpen || fail.close)
        return false;
    isOpen = false;
    return true;
}

bool FakeSerialDriver::ReadSettings(PortSettings &settings)
{
    if (!isOpen || fail.readSettings)
        return false;
    settings = driverSettings;
    return true;
}

bool FakeSerialDriver::WriteSettings(const PortSettings &settings)
{
    if (!isOpen || fail.writeSettings)
        return false;
    // driverSettings is what the next ReadSettings returns; writtenSettings changes only here, so
    // a test can tell a written value from the preset one.
    driverSettings = writtenSettings = settings;
    return true;
}

bool FakeSerialDriver::ReadTimeouts(PortTimeouts &timeouts)
{
    if (!isOpen || fail.readTimeouts)
        return false;
    timeouts = driverTimeouts;
    return true;
}

bool FakeSerialDriver::WriteTimeouts(const PortTimeouts &timeouts)
{
    if (!isOpen || fail.writeTimeouts)
        return false;
    driverTimeouts = writtenTimeouts = timeouts;
    return true;
}

bool FakeSerialDriver::SetQueueSizes(std::uint32_t inputBytes, std::uint32_t outputBytes)
{
    if (!isOpen || fail.queueSizes)
        return false;
    queueIn = inputBytes;
    queueOut = outputBytes;
    return true;
}

bool FakeSerialDriver::Purge()
{
    // Counted before the checks, so a failed purge shows up too.
    ++purges;
    if (!isOpen || fail.purge)
        return false;
    // Bytes already in the queue go; bytes still on their way are not here yet.
    while (!incoming_.empty() && incoming_.front().atMs <= now)
        incoming_.pop_front();
    return true;
}

bool FakeSerialDriver::Write(const std::uint8_t *bytes, std::uint32_t count, std::uint32_t &written)
{
    // Set before the failure check, so a failing write reports a count as well. The scripted count
    // changes only the report: with 5, a full frame is still recorded and answered.
    written = reportedWriteCount < 0 ? count : static_cast<std::uint32_t>(reportedWriteCount);
    if (!isOpen || fail.write)
        return false;
    // A write of any other length succeeds but is neither recorded nor answered.
    if (count == FrameLength) {
        DeviceFrame frame{};
        std::copy(bytes, bytes + FrameLength, frame.begin());
        writtenFrames.push_back(frame);
        if (respond) {
            const std::vector<std::uint8_t> reply = respond(frame);
            Deliver(reply, now + replyLatencyMs, replyByteMs);
        }
    }
    return true;
}

bool FakeSerialDriver::ReadByte(std::uint8_t &byte, std::uint32_t &count)
{
    ++reads;
    count = 0;
    if (!isOpen || fail.read)
        return false;
    // With now 100 and readByteMs 50, a byte due at 130 is returned and the clock moves to 130.
    // One due at 170 stays queued, the clock moves to 150, and the call returns true with count 0.
    const std::int64_t waitLimit = now + driverTimeouts.readByteMs;
    if (!incoming_.empty() && incoming_.front().atMs <= waitLimit) {
        // A byte that has been waiting since an earlier time must not turn the clock back.
        now = std::max(now, incoming_.front().atMs);
        byte = incoming_.front().byte;
        incoming_.pop_front();
        count = readReportsCount < 0 ? 1 : static_cast<std::uint32_t>(readReportsCount);
    } else {
        now = waitLimit;
    }
    return true;
}

void FakeSerialDriver::Sleep(int milliseconds)
{
    sleeps.push_back(milliseconds);
    now += milliseconds;
}

DeviceFrame ReplyFrame(std::uint8_t address, std::string_view command, std::int32_t value)
{
    return BuildFrame(address, MakeCommand(command), ValueToData(value), FrameByte::ReplyAck);
}

std::vector<std::uint8_t> Bytes(const DeviceFrame &frame)
{
    return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

FakeSerialDriver::Responder EchoResponder()
{
    return [](const DeviceFrame &request) {
        return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request),
                                FrameDataOf(request), FrameByte::ReplyAck));
    };
}

FakeLinkFixtureState::FakeLinkFixtureState() = default;

LinkStatus FakeLinkFixtureState::OpenFakePort()
{
    // Opens only while openablePaths is empty or lists "fake".
    device.SelectPort("fake");
    return device.OpenPort();
}
