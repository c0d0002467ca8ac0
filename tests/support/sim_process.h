#pragma once
#include "link/device_frame.h"
#include "link/device_link.h"
#include "link/link_status.h"

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

// The virtual unit px550-sim running on its own pseudo-terminal for one test, taking control
// lines on its standard input. Its standard output (--verbose) tells what crossed the line: "rx <14
// hex bytes>" for every frame it read, "tx <14 hex bytes>" for every frame it sent, "noise <hex>"
// for a stray byte.
class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool Started() const { return !path_.empty(); }
    const std::string &Path() const { return path_; }
    qint64 ProcessId() const { return process_.processId(); }

    // Frames the unit has read or sent so far (collects its output first).
    std::vector<DeviceFrame> Received();
    std::vector<DeviceFrame> Sent();
    int NoiseBytes();
    // A control line ("fault silent", "param UNI=1", ...); true once the unit took it,
    // false when it refused it.
    bool Control(const std::string &line);
    // Returns once every line the unit printed before now has been collected.
    bool Sync();
    // Waits up to timeoutMs for the unit to have read `count` frames in all.
    bool WaitForReceived(std::size_t count, int timeoutMs = 2000);
    // Ends the unit at once (SIGKILL), as a pulled plug would: its pseudo-terminal goes with it.
    void Kill();
    // An adapter pulled out: its device node `linkPath` (the --link) goes, then the unit ends.
    // A killed unit's link would point at a pseudo-terminal whose number the system soon hands
    // to another program, which a gateway trying to reopen the line would then open.
    void Unplug(const std::string &linkPath);

private:
    void Collect(int waitMs = 0);
    QProcess process_;
    std::string path_;
    std::string pending_;
    std::vector<DeviceFrame> received_;
    std::vector<DeviceFrame> sent_;
    int noise_ = 0;
    std::vector<std::string> acks_;
};

// Opens the unit's port on `link` as the START button does: select, open, 9600 baud, 8 data
// bits, no parity, one stop bit. 0 when every step succeeded.
LinkStatus OpenLikeStart(DeviceLink &link, const std::string &path);

// Parses "7C 01 54 ..." into a frame; false when it is not 14 hex bytes.
bool ParseFrameHex(const std::string &text, DeviceFrame &frame);
