#include "tests/gateway/gateway_fixture.h"

#include "link/device_frame.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace {

// What a test cannot go on without: it fails at once, saying why.
[[noreturn]] void Fail(const std::string &why)
{
    ADD_FAILURE() << why;
    throw std::runtime_error(why);
}

} // namespace

GatewayFixture::GatewayFixture(std::string prefix)
    : prefix_(std::move(prefix))
{
}

void GatewayFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    StartBroker();
}

BrokerProcess &GatewayFixture::StartBroker(const BrokerSecurity &security)
{
    broker_.reset(); // the one before ends first
    broker_ = std::make_unique<BrokerProcess>(security);
    if (!broker_->Running())
        Fail("the broker did not start: " + broker_->Log().toStdString());
    return *broker_;
}

BrokerProcess &GatewayFixture::Broker() const
{
    if (!broker_)
        Fail("no broker was started");
    return *broker_;
}

QString GatewayFixture::MqttUrl() const
{
    return QString::fromStdString(Broker().Url(prefix_));
}

SimProcess &GatewayFixture::StartLine(const QStringList &options)
{
    lines_.push_back(std::make_unique<SimProcess>(options));
    if (!lines_.back()->Started())
        Fail("the virtual line did not start: px550-sim " + options.join(' ').toStdString());
    return *lines_.back();
}

std::string GatewayFixture::LinkPath(const char *name) const
{
    return QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
}

TestSubscriber &GatewayFixture::Watch(std::vector<std::string> topics, const ClientAccess &access,
                                      const std::string &sessionId)
{
    watchers_.push_back(std::make_unique<TestSubscriber>(Broker().Port(), std::move(topics),
                                                         sessionId, !sessionId.empty(), access));
    if (!watchers_.back()->WaitSubscribed(5000))
        Fail("the watcher did not subscribe; the broker's log:\n" + Broker().Log().toStdString());
    return *watchers_.back();
}

QStringList GatewayFixture::OnPort(const std::string &port, const char *addresses,
                                   const QStringList &flags) const
{
    return QStringList{"--port", QString::fromStdString(port), "gateway", "--addresses",
                       QString::fromLatin1(addresses)} +
           flags + QStringList{"--mqtt", MqttUrl()};
}

QStringList GatewayFixture::OnLines(const std::vector<NamedLine> &lines,
                                    const QStringList &flags) const
{
    QStringList arguments{"gateway"};
    for (const NamedLine &line : lines)
        arguments << QStringLiteral("--line")
                  << QStringLiteral("%1=%2@%3")
                         .arg(QString::fromLatin1(line.name), QString::fromStdString(line.port),
                              QString::fromLatin1(line.addresses));
    return arguments + flags + QStringList{"--mqtt", MqttUrl()};
}

QString GatewayFixture::Write(const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(content) == content.size())
        << file.fileName().toStdString();
    return file.fileName();
}

std::vector<ReceivedMessage> Since(const std::vector<ReceivedMessage> &messages, std::size_t from)
{
    return {messages.begin() + static_cast<long>(std::min(from, messages.size())), messages.end()};
}

bool LastIs(const std::vector<ReceivedMessage> &messages, const std::string &topic,
            const QByteArray &payload)
{
    const std::vector<ReceivedMessage> on = OnTopic(messages, topic);
    return !on.empty() && on.back().payload == payload;
}

bool WaitForMessages(TestSubscriber &watcher, std::size_t count, int timeoutMs)
{
    return watcher.WaitFor(
        [&](const std::vector<ReceivedMessage> &messages) { return messages.size() >= count; },
        timeoutMs);
}

bool WaitForCounts(TestSubscriber &watcher,
                   const std::vector<std::pair<std::string, std::size_t>> &counts, int timeoutMs,
                   std::size_t from)
{
    return watcher.WaitFor(
        [&](const std::vector<ReceivedMessage> &messages) {
            const std::vector<ReceivedMessage> later = Since(messages, from);
            return std::all_of(counts.begin(), counts.end(), [&](const auto &count) {
                return Count(later, count.first) >= count.second;
            });
        },
        timeoutMs);
}

std::vector<std::string> CommandsRead(SimProcess &line, std::size_t from)
{
    EXPECT_TRUE(line.Sync());
    const std::vector<DeviceFrame> frames = line.Received();
    std::vector<std::string> commands;
    for (std::size_t i = from; i < frames.size(); ++i) {
        const CommandCode command = CommandOf(frames[i]);
        commands.emplace_back(command.begin(), command.end());
    }
    return commands;
}

QString LentUrl(GatewayProcess &gateway, const QString &line, bool tls)
{
    const QString scheme = tls ? QStringLiteral("px550s") : QStringLiteral("px550");
    if (!gateway.WaitForLog(QStringLiteral("lending the lines on %1://").arg(scheme), 5000))
        return {};
    const auto match =
        QRegularExpression(QStringLiteral("%1://127\\.0\\.0\\.1:(\\d+)/LINE").arg(scheme))
            .match(gateway.Log());
    return match.hasMatch()
               ? QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme, match.captured(1), line)
               : QString();
}

CtlRun RunCtl(const QStringList &arguments, const QProcessEnvironment &extra, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PX550CTL_PATH), arguments);
    CtlRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (run.finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
