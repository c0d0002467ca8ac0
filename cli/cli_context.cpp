#include "cli/cli_context.h"

#include "link/port_failure.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {
bool jsonOnStderr = false;
QStringList heldErrors;
} // namespace

void PrintLine(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

void PrintError(const QString &text)
{
    if (jsonOnStderr) {
        heldErrors.append(text);
        return;
    }
    std::fputs((QStringLiteral("px550ctl: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
}

void PrintLog(const QString &text)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (jsonOnStderr)
        PrintStderrJson({{QStringLiteral("time"), time}, {QStringLiteral("log"), text}});
    else
        std::fputs((QStringLiteral("px550ctl: %1 %2\n").arg(time, text)).toLocal8Bit().constData(),
                   stderr);
}

void UseJsonOnStderr(bool on)
{
    jsonOnStderr = on;
}

bool JsonOnStderr()
{
    return jsonOnStderr;
}

void PrintStderrJson(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
}

int FinishRun(int exitCode)
{
    if (jsonOnStderr && !heldErrors.isEmpty())
        PrintStderrJson({{QStringLiteral("error"), heldErrors.join(QStringLiteral("; "))},
                         {QStringLiteral("exitCode"), exitCode}});
    heldErrors.clear();
    return exitCode;
}

int CliContext::Open()
{
    clock.start();
    connection = std::make_unique<DeviceConnection>(driver);
    if (trace) {
        connection->Link.setFrameObserver([this](FrameDirection direction, const DeviceFrame &f) {
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const char *way = direction == FrameDirection::Sent ? "tx" : "rx";
            if (jsonOnStderr)
                PrintStderrJson({{QStringLiteral("ms"), ms},
                                 {QStringLiteral("direction"), QLatin1String(way)},
                                 {QStringLiteral("frame"), QString::fromStdString(FrameHex(f))}});
            else
                std::fprintf(stderr, "%10.3f %s %s\n", ms, way, FrameHex(f).c_str());
        });
    }
    if (IsRegularFile(port)) {
        PrintError(PortOpenFailureReason(port, {}));
        return Exit::Port;
    }
    const LinkStatus status = connection->Link.OpenLine(port, 9600);
    if (status != 0) {
        const std::string error = driver.LastOpenError();
        connection->Link.ClosePort();
        PrintError(PortOpenFailureReason(port, error));
        return Exit::Port;
    }
    return Exit::Ok;
}

void CliContext::PrintStatistics() const
{
    if (!connection)
        return;
    const LinkStatistics &s = connection->Link.Statistics();
    std::vector<int> times = s.responseMs;
    std::sort(times.begin(), times.end());
    if (jsonOnStderr) {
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
