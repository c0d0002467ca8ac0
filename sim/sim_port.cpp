/*
 * Opens the simulated unit's end of the line and publishes a stable symlink to it. SimPort takes a
 * new pseudo-terminal or a serial device, puts it in raw mode and keeps the descriptor until it is
 * destroyed. PortLink claims the lock file before it touches the link and removes the link before
 * it gives up the lock, so the link changes only under the lock. Failures return false with a
 * message in error.
 */
#include "sim/sim_port.h"

#include "link/port_failure.h"
#include "link/port_lock.h"
#include "link/port_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads errno as it stands, so call it before close() or another call can overwrite the reason.
std::string SystemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

bool MakeRaw(int fd, bool setLine)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    if (setLine) {
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        // CSIZE is a field of several bits, so it is cleared before CS8 goes in; CLOCAL ignores
        // the modem lines, so a cable without carrier still works.
        settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        settings.c_cflag |= CS8 | CLOCAL | CREAD;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    }
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

// Also cleans up after a failed open, which can leave its descriptors in the members.
SimPort::~SimPort()
{
    if (heldSlave_ >= 0)
        close(heldSlave_);
    if (fd_ >= 0)
        close(fd_);
}

bool SimPort::OpenPseudoTerminal(std::string &error)
{
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
        error = SystemError("grantpt/unlockpt");
        return false;
    }
    const char *name = ptsname(fd_);
    if (name == nullptr) {
        error = SystemError("ptsname");
        return false;
    }
    path_ = name;
    heldSlave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (heldSlave_ < 0) {
        error = SystemError("open " + path_);
        return false;
    }
    // Without this the line discipline would echo every reply back to the unit as input.
    if (!MakeRaw(heldSlave_, false)) {
        error = SystemError("raw mode on " + path_);
        return false;
    }
    return true;
}

bool SimPort::OpenSerialDevice(const std::string &device, std::string &error)
{
    const std::string path = ResolvePortPath(device);
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Holds the reason from open, or the one LockPortDescriptor gives, so both failures share one
    // message below.
    std::string refusal = fd_ < 0 ? std::strerror(errno) : std::string();
    // Ours alone, as in the program: locked before its line settings are touched.
    if (fd_ >= 0 && !LockPortDescriptor(fd_, refusal)) {
        close(fd_);
        // The -1 leads into the failure branch and keeps the destructor from closing the same
        // number again.
        fd_ = -1;
    }
    if (fd_ < 0) {
        error = PortOpenFailureReason(device, refusal).toStdString();
        return false;
    }
    if (!MakeRaw(fd_, true)) {
        error = SystemError("9600 8N1 on " + path);
        return false;
    }
    tcflush(fd_, TCIOFLUSH);
    path_ = path;
    return true;
}

bool PortLink::Claim(const std::string &linkPath, std::string &error)
{
    const std::string lockPath = linkPath + ".lock";
    // A unit that ends removes its lock file while it holds it; a lock taken on the file it just
    // removed would guard nothing, so the file locked must still be the one at the path.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // No O_TRUNC: the file may belong to a running unit whose pid is read below.
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = SystemError("lock file " + lockPath);
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // pread and close may change errno, so the reason is kept first.
            const int reason = errno;
            char holder[32] = {};
            const ssize_t length = pread(fd, holder, sizeof holder - 1, 0);
            close(fd);
            if (reason != EWOULDBLOCK) {
                errno = reason;
                error = SystemError("lock " + lockPath);
                return false;
            }
            std::string pid =
                length > 0 ? std::string(holder, static_cast<std::size_t>(length)) : std::string();
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
                pid.pop_back();
            error = linkPath + " is held by another px550-sim" +
                    (pid.empty() ? std::string() : " (pid " + pid + ")") +
                    " that is still running; not taking it over. End that one or give another "
                    "--link";
            return false;
        }
        struct stat locked
        {
        }, named{};
        // Device and inode together identify a file. If the old holder unlinked it between our
        // open and flock, they differ or stat fails, and the next attempt opens afresh.
        if (fstat(fd, &locked) == 0 && stat(lockPath.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            const std::string pid = std::to_string(getpid()) + "\n";
            // Truncated first, since a shorter pid would leave old digits behind: 987 written over
            // 12345 would read as 987, a newline and 5.
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                error = SystemError("write " + lockPath);
                close(fd);
                return false;
            }
            // The descriptor stays open because closing it would drop the lock.
            lockFd_ = fd;
            lockPath_ = lockPath;
            return true;
        }
        close(fd);
    }
    error = "could not lock " + lockPath + ": it keeps being replaced";
    return false;
}

void PortLink::Release()
{
    if (lockFd_ < 0)
        return;
    // Removed while still locked, so nobody locks a file that is about to go.
    unlink(lockPath_.c_str());
    close(lockFd_);
    lockFd_ = -1;
    lockPath_.clear();
}

bool PortLink::Create(const std::string &linkPath, const std::string &target, std::string &error)
{
    if (!Claim(linkPath, error))
        return false;
    // Filled by lstat, which looks at the link itself, so a link whose target is gone still counts
    // as existing.
    struct stat existing
    {
    };
    // Under our lock, a symlink already there is a dead unit's.
    const bool exists = lstat(linkPath.c_str(), &existing) == 0;
    bool made = false;
    if (exists && !S_ISLNK(existing.st_mode)) {
        error = linkPath + " exists and is not a symlink; not replacing it";
    } else if (exists && unlink(linkPath.c_str()) != 0) {
        error = SystemError("remove old link " + linkPath);
    } else if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = SystemError("symlink " + linkPath);
    } else {
        made = true;
    }
    if (!made) {
        // linkPath_ is not set on this path, so a later Remove leaves whatever is there alone.
        Release();
        return false;
    }
    linkPath_ = linkPath;
    target_ = target;
    return true;
}

void PortLink::Remove()
{
    if (!linkPath_.empty()) {
        // Only a link that still points at our port is ours to remove.
        std::vector<char> buffer(target_.size() + 2);
        // readlink cuts long targets without notice, and the spare room exposes a longer one: for
        // /dev/pts/1 the 12-byte buffer holds all of /dev/pts/12, which then differs.
        const ssize_t length = readlink(linkPath_.c_str(), buffer.data(), buffer.size());
        if (length >= 0 && std::string(buffer.data(), static_cast<std::size_t>(length)) == target_)
            unlink(linkPath_.c_str());
        // Emptied so that a second call, such as the destructor's after an explicit Remove, does
        // nothing.
        linkPath_.clear();
    }
    Release();
}
