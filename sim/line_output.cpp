/*
 * Queues whole lines and writes them to standard output as far as it accepts them. Line appends
 * and calls Flush at once; what is left waits for a later Flush, so the caller has to flush again
 * while Pending is true.
 */
#include "sim/line_output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

LineOutput::LineOutput()
{
    struct stat info
    {
    };
    if (fstat(STDOUT_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0)
            fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    }
}

void LineOutput::Line(std::string_view text)
{
    if (broken_)
        return;
    // The 1 is the newline. A line that does not fit is dropped whole, and the warning comes once
    // until a line fits again.
    if (pending_.size() + text.size() + 1 > MaxPending) {
        if (!overflowReported_)
            std::fprintf(stderr, "px550-sim: standard output is not read; dropping lines\n");
        overflowReported_ = true;
        return;
    }
    overflowReported_ = false;
    pending_.append(text);
    pending_ += '\n';
    Flush();
}

void LineOutput::Flush()
{
    while (!pending_.empty() && !broken_) {
        const ssize_t written = write(STDOUT_FILENO, pending_.data(), pending_.size());
        if (written > 0) {
            pending_.erase(0, static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            broken_ = true;
            // Clearing also makes Pending false, so the caller stops polling a dead output.
            pending_.clear();
        }
    }
}

void LineOutput::Drain(int timeoutMs)
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    while (Pending() && !broken_ && poll(&out, 1, timeoutMs) > 0)
        Flush();
}
