/*
 * Opens the one connection of a run, reports its statistics and settles the exit code. Open()
 * tells a lent line from a local port by the start of the port text; either way success leaves a
 * DeviceConnection in `connection`, which Client() dereferences, so a command must not talk to a
 * unit before Open() returned Ok. PrintStatistics() reads the counters of that same connection.
 * FinalExitCode() stands apart: it weighs the command's own code against the state of standard
 * output and the signal received.
 */
#include "cli/cli_context.h"

#include <QFile>

#include "cli/interrupt.h"
#include "link/port_failure.h"

#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

int FinalExitCode(int commandResult, bool endedBySignalIsNormal)
{
    if (commandResult == Exit::Write)
        return commandResult; // said where it happened
    // What CLI11 printed (help, usage) went through std::cout.
    std::cout.flush();
    if (!std::cout && StdoutError() == 0) {
        PrintError(QStringLiteral("standard output: could not be written"));
        return Exit::Write;
    }
    // EPIPE is not reported as a write error: a reader that went away falls through to the signal
    // check. Other write failures are tested before the signal, so they win when both happened.
    if (StdoutError() != 0 && StdoutError() != EPIPE) {
        PrintError(QStringLiteral("standard output: %1").arg(SystemReason(StdoutError())));
        return Exit::Write;
    }
    if (InterruptSignal() == 0 || endedBySignalIsNormal)
        return commandResult;
    // SIGINT is 2, so an interrupted command that returned 0 ends the run with 130.
    PrintError(QStringLiteral("interrupted by %1").arg(InterruptName()));
    return Exit::SignalBase + InterruptSignal();
}

int CliContext::OpenLent()
{
    // The option wins over the environment variable. A missing or unreadable token file is a usage
    // error; a failed Connect is a port error.
    QString path = QString::fromStdString(tokenFile);
    if (path.isEmpty())
        path = qEnvironmentVariable("PX550_TOKEN_FILE");
    if (path.isEmpty()) {
        PrintError(QStringLiteral("a lent line needs our token: --token-file FILE or "
                                  "PX550_TOKEN_FILE"));
        return Exit::Usage;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return Exit::Usage;
    }
    // A newline at the end of the file must not become part of the token.
    const QByteArray token = file.readAll().trimmed();
    lent = std::make_unique<LentLine>();
    QString error;
    if (!lent->Connect(QString::fromStdString(port), token, QString::fromStdString(caFile),
                       &error)) {
        PrintError(error);
        return Exit::Port;
    }
    // The connection gets a raw pointer while `lent` keeps the ownership. Members are destroyed in
    // reverse order of declaration, so `lent` must stay declared before `connection`.
    connection = std::make_unique<DeviceConnection>(driver, lent.get());
    return Exit::Ok;
}

int CliContext::Open()
{
    clock.start();
    if (port.rfind("px550://", 0) == 0 || port.rfind("px550s://", 0) == 0)
        return OpenLent();
    connection = std::make_unique<DeviceConnection>(driver);
    if (trace) {
        // Both observers are set before OpenLine, so that the first frame is traced too. They
        // capture the context's address, so the context must stay in place while the link can call
        // them.
        connection->Link.setFrameObserver([this](FrameDirection direction, const DeviceFrame &f) {
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const char *way = direction == FrameDirection::Sent ? "tx" : "rx";
            if (JsonOnStderr())
                PrintStderrJson({{QStringLiteral("ms"), ms},
                                 {QStringLiteral("direction"), QLatin1String(way)},
                                 {QStringLiteral("frame"), QString::fromStdString(FrameHex(f))}});
            else
                std::fprintf(stderr, "%10.3f %s %s\n", ms, way, FrameHex(f).c_str());
        });
        // A whole frame is traced above as it came; what was wrong with it follows. Bytes too
        // few for a frame are traced here alone.
        connection->Link.setDamagedReplyObserver([this](const std::uint8_t *bytes, int count,
                                                        LinkStatus status) {
            const double ms = clock.nsecsElapsed() / 1e6;
            if (count < FrameLength) {
                DeviceFrame cut{};
                std::copy(bytes, bytes + count, cut.begin());
                // FrameHex writes two digits and a separator per byte. The zeros that fill up the
                // frame are cut off along with the last separator: 4 bytes keep 3 * 4 - 1 = 11
                // characters.
                const std::string hex = FrameHex(cut).substr(0, 3 * count - 1);
                std::fprintf(stderr, "%10.3f rx! %s  (not a frame: cut short, %d of %d bytes)\n",
                             ms, hex.c_str(), count, FrameLength);
                return;
            }
            QStringList faults;
            const std::pair<LinkStatus, const char *> bits[] = {
                {LinkBit::StartByteError, "wrong start byte"},
                {LinkBit::AckByteError, "wrong acknowledge byte"},
                {LinkBit::ChecksumError, "wrong checksum"},
                {LinkBit::EndByteError, "wrong end byte"}};
            // The status is a set of bits, so one reply can be named with several faults.
            for (const auto &[bit, words] : bits)
                if (status & bit)
                    faults << QString::fromLatin1(words);
            std::fprintf(stderr, "%10.3f rx! (the frame above is not valid: %s)\n", ms,
                         faults.join(QStringLiteral(", ")).toLocal8Bit().constData());
        });
    }
    if (IsRegularFile(port)) {
        PrintError(PortOpenFailureReason(port, {}));
        return Exit::Port;
    }
    const LinkStatus status = connection->Link.OpenLine(port, 9600);
    if (status != 0) {
        // Copied before ClosePort, so that closing cannot change the reason that is printed.
        const std::string error = driver.LastOpenError();
        connection->Link.ClosePort();
        PrintError(PortOpenFailureReason(port, error));
        return Exit::Port;
    }
    return Exit::Ok;
}

void CliContext::PrintStatistics() const
{
    // There is no connection when the run ended before one was made, for example on a bad argument
    // or a refused token.
    if (!connection)
        return;
    const LinkStatistics &s = connection->Link.Statistics();
    // Sorted as a copy, since the link's own list is const here. The median is the element at size
    // / 2, the upper of the middle two for an even count: 10, 12, 15, 40 gives 15.
    std::vector<int> times = s.responseMs;
    std::sort(times.begin(), times.end());
    if (JsonOnStderr()) {
        QJsonObject stats{{QStringLiteral("transactions"), s.transactions},
                          {QStringLiteral("attempts"), s.attempts},
                          {QStringLiteral("timeouts"), s.timeouts},
                          {QStringLiteral("frameErrors"), s.frameErrors},
                          {QStringLiteral("checksumErrors"), s.checksumErrors},
                          {QStringLiteral("rejectedReplies"), s.rejectedReplies}};
        if (!times.empty())
            stats.insert(QStringLiteral("responseMs"),
                         QJsonObject{{QStringLiteral("min"), times.front()},
                                     {QStringLiteral("median"), times[times.size() / 2]},
                                     {QStringLiteral("max"), times.back()}});
        PrintStderrJson({{QStringLiteral("stats"), stats}});
        return;
    }
    QString line = QStringLiteral("transactions %1, attempts %2, timeouts %3, frame errors %4 "
                                  "(checksum %5), rejected replies %6")
                       .arg(s.transactions)
                       .arg(s.attempts)
                       .arg(s.timeouts)
                       .arg(s.frameErrors)
                       .arg(s.checksumErrors)
                       .arg(s.rejectedReplies);
    if (!times.empty())
        line += QStringLiteral(", response ms min %1 median %2 max %3")
                    .arg(times.front())
                    .arg(times[times.size() / 2])
                    .arg(times.back());
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
