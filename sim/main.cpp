// px550-sim: a line of virtual PX550 units (one by default) for trying the program without
// hardware and for the end-to-end tests. One thread: ppoll() on the port and, with --control -,
// standard input, with the line's deadlines (stream cycles, chaos, paced bytes, the quiet gap)
// as its time-outs.
#include "sim/control_commands.h"
#include "sim/line_output.h"
#include "sim/line_setup.h"
#include "sim/sim_line.h"
#include "sim/sim_options.h"
#include "sim/sim_port.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int)
{
    stopRequested = 1;
}

// SIGTERM and SIGINT are blocked except while waiting in ppoll(), so a stop request is never
// lost between the check and the wait. Returns the mask to wait with.
sigset_t InstallSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // In the background of a shell whose terminal stops writers (stty tostop), printing its
    // path or an error would stop the unit, and the line with it; it keeps answering instead.
    std::signal(SIGTTOU, SIG_IGN);

    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);
    return waitMask;
}

// Control lines arrive on standard input when asked for; its end does not end the unit.
class ControlInput
{
public:
    explicit ControlInput(bool open)
        : open_(open)
    {
    }
    bool Open() const { return open_; }

    void Read(SimLine &line, LineOutput &out, SimTime now)
    {
        char chunk[1024];
        const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (count <= 0) {
            open_ = false;
            return;
        }
        pending_.append(chunk, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            std::string text = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            std::string error;
            if (ApplyControlLine(text, line, now, error)) {
                out.Line("ok " + text);
            } else {
                std::fprintf(stderr, "px550-sim: %s: %s\n", text.c_str(), error.c_str());
                out.Line("error " + text);
            }
        }
        // A line without an end that keeps growing is no control line.
        if (pending_.size() > 4096)
            pending_.clear();
    }

private:
    bool open_;
    std::string pending_;
};

timespec TimeoutUntil(std::optional<SimTime> deadline, SimTime now)
{
    // Without a deadline, wake up now and then anyway; it costs nothing.
    SimClock::duration wait = std::chrono::seconds(1);
    if (deadline)
        wait = std::clamp<SimClock::duration>(*deadline - now, SimClock::duration::zero(), wait);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

int Run(SimLine &line, int portFd, LineOutput &out, bool controlFromStdin, const sigset_t &waitMask)
{
    ControlInput control(controlFromStdin);
    std::uint8_t buffer[4096];
    while (!stopRequested) {
        SimTime now = SimClock::now();
        if (!line.OnTime(now)) {
            std::fprintf(stderr, "px550-sim: writing to the port failed: %s\n",
                         std::strerror(errno));
            return 1;
        }

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {portFd, static_cast<short>(POLLIN | (line.WaitingForPort() ? POLLOUT : 0)),
                        0};
        const int stdinIndex = control.Open() ? static_cast<int>(count) : -1;
        if (control.Open())
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        const int stdoutIndex = out.Pending() ? static_cast<int>(count) : -1;
        if (out.Pending())
            fds[count++] = {STDOUT_FILENO, POLLOUT, 0};

        const timespec timeout = TimeoutUntil(line.NextDeadline(), now);
        const int ready = ppoll(fds, count, &timeout, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "px550-sim: ppoll: %s\n", std::strerror(errno));
            return 1;
        }
        now = SimClock::now();

        if (fds[0].revents & POLLOUT)
            line.PortWritable();
        if (fds[0].revents & POLLIN) {
            const ssize_t got = read(portFd, buffer, sizeof buffer);
            if (got > 0) {
                line.OnInput(buffer, static_cast<std::size_t>(got), now);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                std::fprintf(stderr, "px550-sim: the port is gone\n");
                return 1;
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            std::fprintf(stderr, "px550-sim: the port is gone\n");
            return 1;
        }
        if (stdinIndex >= 0 && fds[stdinIndex].revents)
            control.Read(line, out, now);
        if (stdoutIndex >= 0 && fds[stdoutIndex].revents)
            out.Flush();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    SimOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "px550-sim: %s\n%s", error.c_str(), UsageText(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(argv[0]).c_str(), stdout);
        return 0;
    }

    const sigset_t waitMask = InstallSignalHandlers();
#ifdef __linux__
    // SIGTERM ends the unit cleanly; it comes when the starting program dies, even by a crash.
    if (options.exitWithParent) {
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0; // it died before we asked
    }
#endif
    SimPort port;
    const bool opened = options.portDevice.empty()
                            ? port.OpenPseudoTerminal(error)
                            : port.OpenSerialDevice(options.portDevice, error);
    if (!opened) {
        std::fprintf(stderr, "px550-sim: %s\n", error.c_str());
        return 1;
    }
    PortLink link;
    if (!options.linkPath.empty() && !link.Create(options.linkPath, port.Path(), error)) {
        std::fprintf(stderr, "px550-sim: %s\n", error.c_str());
        return 1;
    }

    LineOutput out;
    SimLine line(port.Fd(), options.pace, options.verbose ? &out : nullptr);
    if (!SetUpUnits(options, line, SimClock::now(), error)) {
        std::fprintf(stderr, "px550-sim: %s\n", error.c_str());
        return 2;
    }

    out.Line(port.Path());
    if (options.verbose) {
        for (VirtualUnit *unit : line.AllUnits())
            std::fprintf(stderr, "px550-sim: unit at address %d on %s\n", unit->Address(),
                         port.Path().c_str());
    }
    const int result = Run(line, port.Fd(), out, options.controlFromStdin, waitMask);
    out.Drain(200);
    return result;
}
