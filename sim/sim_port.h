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

// A symlink to the port at a stable path; removed again when it goes, if it still points there.
class PortLink
{
public:
    PortLink() = default;
    ~PortLink() { Remove(); }
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // Replaces an existing symlink; refuses anything else at that path.
    bool Create(const std::string &linkPath, const std::string &target, std::string &error);
    void Remove();

private:
    std::string linkPath_;
    std::string target_;
};
