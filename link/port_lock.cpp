/*
 * Claims a serial device by opening it and taking an exclusive flock() on the descriptor, and
 * names the programs in the way when it is busy. PortClaim::Take passes its new descriptor to
 * LockPortDescriptor, which asks PortHolders for names if the lock is held. PortHolders reads
 * /proc/locks first and searches the open descriptors of processes only when no lock holder turns
 * up. On Windows the claim always succeeds and no holders are named.
 */
#include "link/port_lock.h"

#include "link/port_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// A name that cannot be read, as when the process has just ended, still leaves a usable text: "pid
// 812" instead of "term, pid 812".
std::string ProgramOf(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? std::string("pid ") + std::to_string(pid)
                        : name + ", pid " + std::to_string(pid);
}

// The pids holding a flock() on the inode of `info`, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"; the device numbers are hexadecimal).
std::set<long> LockHolders(const struct stat &info)
{
    std::set<long> pids;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string word, previous;
        bool flock = false;
        while (words >> word) {
            flock = flock || word == "FLOCK";
            unsigned devMajor = 0, devMinor = 0;
            unsigned long inode = 0;
            char tail = 0;
            // Exactly 3 items read means nothing follows the inode, so the whole word has this
            // form: 00:19:5 gives major 0, minor 0x19 (25), inode 5. The pid is the word just
            // before it, kept in `previous`.
            if (flock && std::sscanf(word.c_str(), "%x:%x:%lu%c", &devMajor, &devMinor, &inode,
                                     &tail) == 3) {
                if (devMajor == major(info.st_dev) && devMinor == minor(info.st_dev) &&
                    inode == info.st_ino)
                    pids.insert(std::strtol(previous.c_str(), nullptr, 10));
                break;
            }
            previous = word;
        }
    }
    return pids;
}

// The pids with a descriptor on the device `info` describes, from /proc/*/fd (those we may read).
std::set<long> OpenersOf(const struct stat &info)
{
    std::set<long> pids;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        if (fds == nullptr)
            continue;
        while (const dirent *fd = readdir(fds)) {
            struct stat target
            {
            };
            // stat() follows the descriptor's link to what is open. Comparing st_rdev finds the
            // device under whatever node name it was opened.
            if (fd->d_name[0] != '.' && stat((fdDir + "/" + fd->d_name).c_str(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == info.st_rdev) {
                pids.insert(pid);
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return pids;
}
#endif

} // namespace

std::string PortHolders(int fd)
{
#ifdef _WIN32
    (void)fd;
    return {};
#else
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return {};
    std::set<long> pids = LockHolders(info);
    if (pids.empty() && S_ISCHR(info.st_mode)) {
        pids = OpenersOf(info);
        // The caller's own descriptor would otherwise put this process among the holders.
        pids.erase(getpid());
    }
    std::string text;
    for (const long pid : pids)
        text += (text.empty() ? "" : "; ") + ProgramOf(pid);
    return text;
#endif
}

bool LockPortDescriptor(int fd, std::string &error)
{
#ifdef _WIN32
    (void)fd;
    (void)error;
    return true; // Windows opens a COM port for one program only
#else
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return true;
    error = BusyOpenError(PortHolders(fd));
    return false;
#endif
}

bool PortClaim::Take(const std::string &path, std::string &error)
{
    // An old claim must go first: flock() sets separately opened descriptors against each other
    // even within one process, so taking the same device twice would be refused.
    Release();
#ifdef _WIN32
    (void)path;
    (void)error;
    return true;
#else
    // Non-blocking: a modem port without carrier must not hang the open.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept because the calls below may change errno.
        const int cause = errno;
        error = std::strerror(cause);
        // Someone set TIOCEXCL: busy, though the system tells no more than who has it open.
        if (cause == EBUSY) {
            // O_PATH gets a descriptor without opening the device itself, so the exclusive mode
            // does not refuse it; that is enough for the fstat() in PortHolders.
            const int peek = open(path.c_str(), O_PATH | O_CLOEXEC);
            error = BusyOpenError(peek >= 0 ? PortHolders(peek) : std::string());
            if (peek >= 0)
                close(peek);
        }
        return false;
    }
    if (!LockPortDescriptor(fd, error)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
#endif
}

void PortClaim::Release()
{
#ifndef _WIN32
    if (fd_ >= 0)
        close(fd_);
#endif
    // Marks the claim as empty, so a second Release, as from the destructor, closes nothing.
    fd_ = -1;
}
