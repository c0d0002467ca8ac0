#include "tests/support/sim_process.h"

#include "link/device_link.h"

#include <QElapsedTimer>
#include <cstdio>
#include <sstream>

// On failure the frame may already hold the bytes parsed so far. Text after the 14th value is not
// looked at.
bool ParseFrameHex(const std::string &text, DeviceFrame &frame)
{
    std::istringstream in(text);
    for (int i = 0; i < FrameLength; ++i) {
        unsigned value = 0;
        if (!(in >> std::hex >> value) || value > 0xFF)
            return false;
        frame[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

SimProcess::SimProcess(const QStringList &arguments)
{
    // The child's error output goes to the test's own, apart from the lines parsed here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave its unit behind, holding the runner's output open.
    // The test steers the unit by control lines and reads what crossed the line from its log.
    process_.start(QStringLiteral(PX550_SIM_PATH),
                   QStringList{"--exit-with-parent", "--control", "-", "--verbose"} + arguments);
    // Leaving early keeps path_ empty, which is how Started reports the failure.
    if (!process_.waitForStarted(5000))
        return;
    // The first line is the pseudo-terminal's path.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && !process_.canReadLine())
        process_.waitForReadyRead(100);
    if (process_.canReadLine())
        path_ = process_.readLine().trimmed().toStdString();
}

SimProcess::~SimProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void SimProcess::Collect(int waitMs)
{
    // Even without waiting, let Qt read what the pipe holds now.
    process_.waitForReadyRead(waitMs);
    pending_ += process_.readAllStandardOutput().toStdString();
    std::size_t end;
    // Only complete lines are handled; a tail such as "rx 7C 0" stays in pending_ until its
    // newline arrives. An rx or tx line that does not parse is dropped.
    while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        DeviceFrame frame{};
        if (line.rfind("rx ", 0) == 0 && ParseFrameHex(line.substr(3), frame))
            received_.push_back(frame);
        else if (line.rfind("tx ", 0) == 0 && ParseFrameHex(line.substr(3), frame))
            sent_.push_back(frame);
        else if (line.rfind("noise ", 0) == 0)
            ++noise_;
        else if (line.rfind("ok ", 0) == 0)
            acks_.push_back(line.substr(3));
        else if (line.rfind("error ", 0) == 0)
            acks_.push_back("error " + line.substr(6));
    }
}

bool SimProcess::Sync()
{
    // The answer is printed after all earlier output, so those lines have been parsed by the time
    // it is seen.
    return Control("sync");
}

std::vector<DeviceFrame> SimProcess::Received()
{
    Collect();
    return received_;
}

std::vector<DeviceFrame> SimProcess::Sent()
{
    Collect();
    return sent_;
}

int SimProcess::NoiseBytes()
{
    Collect();
    return noise_;
}

bool SimProcess::Control(const std::string &line)
{
    const std::size_t before = acks_.size();
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(1000);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        Collect(50);
        // Any new answer ends the wait. "ok still on" is stored as "still on" and equals the line
        // sent, while a refusal keeps its "error " prefix and does not.
        if (acks_.size() > before)
            return acks_.back() == line;
    }
    return false;
}

bool SimProcess::WaitForReceived(std::size_t count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    Collect();
    // The count covers all frames since the start, not just new ones, so a number already reached
    // returns without waiting.
    while (received_.size() < count && timer.elapsed() < timeoutMs)
        Collect(20);
    return received_.size() >= count;
}

LinkStatus OpenLikeStart(DeviceLink &link, const std::string &path)
{
    return link.OpenLine(path, 9600);
}

void SimProcess::Kill()
{
    process_.kill();
    // Waiting here lets the destructor find the process ended and skip its own shutdown.
    process_.waitForFinished(2000);
}

void SimProcess::Unplug(const std::string &linkPath)
{
    std::remove(linkPath.c_str());
    Kill();
}
