/*
 * Carries bytes and 14-byte frames over one terminal descriptor with deadlines on reading. The
 * frame methods are thin layers over Write and Read, and Transact joins the two. A path that is
 * empty or fails to open leaves fd_ at -1, and then frames are neither sent nor received.
 */
#include "tests/sim/raw_line.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

RawLine::RawLine(const std::string &path)
{
    if (path.empty())
        return;
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios settings{};
    tcgetattr(fd_, &settings);
    // Without raw mode the terminal would echo, translate line ends and act on control characters,
    // altering binary frames.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
}

RawLine::~RawLine()
{
    if (fd_ >= 0)
        close(fd_);
}

bool RawLine::Write(const std::vector<std::uint8_t> &bytes)
{
    std::size_t sent = 0;
    // write may take only part of the bytes, so the rest is offered again from where it stopped.
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return sent == bytes.size();
}

bool RawLine::Send(const DeviceFrame &frame)
{
    return Write({frame.begin(), frame.end()});
}

std::vector<std::uint8_t> RawLine::Read(std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && bytes.size() < count) {
        // Worked out anew each pass, so bytes trickling in cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd in{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t chunk[64];
        // Capped at what is still wanted: with 10 of 14 bytes in, it asks for 4, and later bytes
        // stay for the next Read.
        const ssize_t got = read(fd_, chunk, std::min(sizeof chunk, count - bytes.size()));
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

std::optional<DeviceFrame> RawLine::ReadFrame(int timeoutMs)
{
    const std::vector<std::uint8_t> bytes = Read(FrameLength, timeoutMs);
    // The bytes of a partial frame are dropped, not kept for the next call.
    if (bytes.size() != FrameLength)
        return std::nullopt;
    DeviceFrame frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return frame;
}

// Discards nothing beforehand, so a frame already waiting is taken as the answer.
std::optional<DeviceFrame> RawLine::Transact(const DeviceFrame &request)
{
    if (!Send(request))
        return std::nullopt;
    return ReadFrame();
}

DeviceFrame Request(std::uint8_t address, const char *command, std::int32_t value)
{
    return BuildFrame(address, MakeCommand(command), ValueToData(value));
}

DeviceFrame Request(std::uint8_t address, const char *command, const FrameData &data)
{
    return BuildFrame(address, MakeCommand(command), data);
}
