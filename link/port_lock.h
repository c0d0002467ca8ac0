#pragma once
#include <string>

// Keeps a serial device ours alone while one of our programs has it open.
//
// Why flock(): Qt's own lock file is keyed by the name the port was opened under, so a symlink
// or /dev/pts/N walks past it; TIOCEXCL (which Qt sets) does not stop root. An exclusive flock()
// belongs to the device's inode, which every path to the device shares, and binds root too; the
// system drops it with the last descriptor, so a crashed program leaves nothing behind. TIOCEXCL
// stays for programs that take no lock.

// Takes the lock on an open descriptor. False only when someone else holds it; then `error`
// is the busy text (PortOpenFailureReason reads it). Descriptors that cannot be locked at all
// are let through: refusing them would refuse every port of such a system.
bool LockPortDescriptor(int fd, std::string &error);

// The programs holding the device open on `fd` (ourselves excluded), as "NAME, pid N", where
// the system tells: the holder of its lock, else every process with the device open.
std::string PortHolders(int fd);

// The driver's claim on a device before anything of it is touched: a descriptor of our own,
// locked, kept until Release(). A refused opener never sets the holder's line or modem state.
class PortClaim
{
public:
    PortClaim() = default;
    ~PortClaim() { Release(); }
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;

    // False with the system's words in `error` (see PortOpenFailureReason).
    bool Take(const std::string &path, std::string &error);
    void Release();

private:
    int fd_ = -1;
};
