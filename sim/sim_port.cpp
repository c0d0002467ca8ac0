#include "sim/sim_port.h"

#include "link/port_failure.h"
#include "link/port_lock.h"
#include "link/port_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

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
        settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        settings.c_cflag |= CS8 | CLOCAL | CREAD;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    }
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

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
    std::string refusal = fd_ < 0 ? std::strerror(errno) : std::string();
    // Ours alone, as in the program: locked before its line settings are touched.
    if (fd_ >= 0 && !LockPortDescriptor(fd_, refusal)) {
        close(fd_);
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

bool PortLink::Create(const std::string &linkPath, const std::string &target, std::string &error)
{
    struct stat existing
    {
    };
    if (lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error = linkPath + " exists and is not a symlink; not replacing it";
            return false;
        }
        if (unlink(linkPath.c_str()) != 0) {
            error = SystemError("remove old link " + linkPath);
            return false;
        }
    }
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        error = SystemError("symlink " + linkPath);
        return false;
    }
    linkPath_ = linkPath;
    target_ = target;
    return true;
}

void PortLink::Remove()
{
    if (linkPath_.empty())
        return;
    // Another unit may have taken the path over since; leave its link alone.
    std::vector<char> buffer(target_.size() + 2);
    const ssize_t length = readlink(linkPath_.c_str(), buffer.data(), buffer.size());
    if (length >= 0 && std::string(buffer.data(), static_cast<std::size_t>(length)) == target_)
        unlink(linkPath_.c_str());
    linkPath_.clear();
}
