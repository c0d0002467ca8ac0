// Soak: the main window streams the paced virtual unit's position at 100 ms for a while.
// Every frame the unit sent must be shown, and memory may grow only by the list's lines.
// Usage: bench_stream_soak [seconds]   (default 60; the full soak is 600)
#include "app/main_window.h"
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "tests/app/window_controls.h"
#include "tests/support/sim_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

namespace {

// The program drives the real window through its named controls: it opens the simulated unit's
// port, starts the cyclic stream and keeps the event loop turning. Resident memory and list length
// are sampled once after a warm-up and once at the end, and their differences give the growth per
// line. After the stream is stopped, the frames the unit reports as sent are compared with the
// whole list. Set-up failures end with exit code 1, while lost frames are only printed.
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   1234 kB" loses its six-character label, is trimmed and split, and
    // yields 1234.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// An empty document still has one block, so without the text test an empty list would count as one
// line.
int ListLines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().isEmpty() ? 0 : memo->document()->blockCount();
}

// Sleeping here instead would stall the stream, because the window's timer fires only while this
// thread processes events. A zero or negative time returns at once.
void RunFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin on construction; a value
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    SimProcess sim({"--pace"});
    QtSerialDriver driver;
    MainWindow window(&driver);
    window.show();
    window.PresetPort(QString::fromStdString(sim.Path()));
    ClickNamed(window, "startButton");
    if (!sim.Started() || !window.Link().PortIsOpen()) {
        std::fprintf(stderr, "cannot start on the virtual unit\n");
        return 1;
    }
    auto *list = ControlNamed<QPlainTextEdit>(window, "positionList");
    auto *cycleTime = ControlNamed<QLineEdit>(window, "cycleTimeEdit");
    auto *timer = ControlNamed<QTimer>(window, "acquisitionTimer");
    if (!list || !cycleTime || !timer || !ClickNamed(window, "graphButton")) {
        std::fprintf(stderr, "cannot open the graph panel\n");
        return 1;
    }
    cycleTime->setText(QStringLiteral("100"));
    ClickNamed(window, "cyclicStartButton");
    if (!timer->isActive()) {
        std::fprintf(stderr, "the stream did not start\n");
        return 1;
    }

    RunFor(5000); // past start-up allocations
    const long rssStart = ResidentKiB();
    const int linesStart = ListLines(list);
    // The warm-up counts towards the total: 60 seconds leave 55,000 ms here, and 5 or fewer leave
    // nothing to measure.
    RunFor(seconds * 1000 - 5000);
    const long rssEnd = ResidentKiB();
    const int linesEnd = ListLines(list);
    ClickNamed(window, "cyclicStopButton");
    sim.Sync();

    int streamed = 0;
    // Replies with another command byte are not stream positions and stay out of the count.
    for (const DeviceFrame &frame : sim.Sent())
        if (frame[FrameByte::Command] == 0x00)
            ++streamed;
    // Counted afresh, since lines may have arrived after the second sample.
    const int shown = ListLines(list);
    std::printf("seconds=%d\n", seconds);
    std::printf("frames_sent_by_unit=%d\nframes_shown=%d\nframes_lost=%d\n", streamed, shown,
                streamed - shown);
    std::printf("rss_start_kib=%ld\nrss_end_kib=%ld\nlines_in_between=%d\n", rssStart, rssEnd,
                linesEnd - linesStart);
    // Guards the division; 110 KiB over 550 lines would print 204.8.
    if (linesEnd > linesStart)
        std::printf("rss_growth_bytes_per_line=%.1f\n",
                    (rssEnd - rssStart) * 1024.0 / (linesEnd - linesStart));
    ClickNamed(window, "closeButton");
    return 0;
}
