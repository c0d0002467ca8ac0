/*
 * Queues outgoing bytes in arrival order and writes them to a descriptor as they fall due. Enqueue
 * stamps each byte with its time, NextDue tells the caller when to wake, and WriteDue sends. Once
 * the port refuses bytes, NextDue stays empty until PortWritable is called.
 */
#include "sim/wire_output.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

bool WireOutput::Enqueue(const std::uint8_t *bytes, std::size_t count, SimTime earliest)
{
    // All or nothing: a frame that does not fit leaves the queue and lineFree_ as they were.
    if (queue_.size() + count > Capacity)
        return false;
    if (!paced_) {
        for (std::size_t i = 0; i < count; ++i)
            queue_.push_back({bytes[i], earliest});
        return true;
    }
    // Each byte leaves once its own ten bits would have crossed the line.
    const SimTime start = std::max(earliest, lineFree_);
    // Three bytes starting at t fall due at t+1, t+2 and t+3 ByteTime; the last is the next
    // frame's earliest start.
    for (std::size_t i = 0; i < count; ++i)
        queue_.push_back({bytes[i], start + ByteTime * static_cast<long>(i + 1)});
    if (count > 0)
        lineFree_ = queue_.back().due;
    return true;
}

std::optional<SimTime> WireOutput::NextDue() const
{
    if (queue_.empty() || blocked_)
        return std::nullopt;
    return queue_.front().due;
}

bool WireOutput::WriteDue(int fd, SimTime now)
{
    std::vector<std::uint8_t> due;
    for (const Pending &pending : queue_) {
        if (pending.due > now)
            break;
        due.push_back(pending.byte);
    }
    std::size_t sent = 0;
    while (sent < due.size()) {
        const ssize_t written = write(fd, due.data() + sent, due.size() - sent);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            blocked_ = true;
            break;
        } else {
            // What was written before the error leaves the queue too, so it is not sent twice.
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(sent));
            return false;
        }
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(sent));
    return true;
}
