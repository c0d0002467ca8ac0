#pragma once
#include <string>

// The unit's end of the line: the master side of a new pseudo-terminal, or a real serial port.
class SimPort
{
public:
    SimPort() = default;
    ~SimPort();
    SimPort(const SimPort &) = delete;
    SimPort &operator=(const SimPort &) = delete;

    // A new pseudo-terminal. The unit keeps a raw slave descriptor of its own open, so the
    // master never sees a hang-up while no program has the port open and nothing is echoed.
    bool OpenPseudoTerminal(std::string &error);
    // A real port at 9600 8N1, raw, no flow control.
    bool OpenSerialDevice(const std::string &device, std::string &error);

    int Fd() const { return fd_; }
    // The path a program opens: the slave's name or the device given.
    const std::string &Path() const { return path_; }

private:
    int fd_ = -1;
    int heldSlave_ = -1;
    std::string path_;
};

// A symlink to the port at a stable path, claimed with a lock file beside it (PATH.lock, holding
// the unit's pid under flock) for as long as the unit runs: a second unit given the same path
// refuses it instead of taking it over. The kernel drops the lock with its holder, so a link
// left behind by a unit that died is replaced.
class PortLink
{
public:
    PortLink() = default;
    ~PortLink() { Remove(); }
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // Replaces an existing symlink nobody holds; refuses one a running unit holds, and
    // anything that is not a symlink.
    bool Create(const std::string &linkPath, const std::string &target, std::string &error);
    // Removes the link if it still points at our port, then the lock.
    void Remove();

private:
    // Takes PATH.lock for `linkPath`, or says which unit holds it.
    bool Claim(const std::string &linkPath, std::string &error);
    void Release();

    std::string linkPath_;
    std::string target_;
    std::string lockPath_;
    int lockFd_ = -1;
};
