#include "lend/lent_line.h"

#include "lend/lend_protocol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>

namespace {

// A send failed for want of the gateway: as a port that failed under the link.
ExchangeResult GatewayGone()
{
    ExchangeResult result;
    result.sendStatus = LinkBit::SendFailed | LinkBit::PortIoError;
    return result;
}

} // namespace

LentLine::LentLine() = default;
LentLine::~LentLine()
{
    if (socket_)
        socket_->close();
}

bool LentLine::Connected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool LentLine::Connect(const QString &url, const QByteArray &token, const QString &caFile,
                       QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(url, why);
        return false;
    };
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() ||
        (scheme != QLatin1String("px550") && scheme != QLatin1String("px550s")) ||
        parsed.host().isEmpty() || parsed.port() <= 0)
        return fail(QStringLiteral("a lent line is px550://HOST:PORT/LINE (px550s:// with TLS)"));
    const QString line = parsed.path().mid(1);
    QUrl socketUrl;
    socketUrl.setScheme(scheme == QLatin1String("px550s") ? QStringLiteral("wss")
                                                          : QStringLiteral("ws"));
    socketUrl.setHost(parsed.host());
    socketUrl.setPort(parsed.port());
    socket_ = std::make_unique<QWebSocket>();
    if (scheme == QLatin1String("px550s") && !caFile.isEmpty()) {
        QFile ca(caFile);
        if (!ca.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(caFile));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromData(ca.readAll()));
        socket_->setSslConfiguration(configuration);
    }
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, socket_.get(),
                     [this](const QString &text) {
                         inbox_.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
                     });
    QEventLoop loop;
    QObject::connect(socket_.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket_->open(socketUrl);
    // A window's input stays queued, as in the serial driver's waits: the handler that waits
    // here ends before the next one starts.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!Connected())
        return fail(QStringLiteral("no gateway answers there (%1)").arg(socket_->errorString()));
    socket_->sendTextMessage(QString::fromUtf8(
        Compact({{"type", "hello"}, {"token", QString::fromUtf8(token)}, {"line", line}})));
    const std::optional<QJsonObject> welcome = WaitFor(QStringLiteral("welcome"), -1, 5000);
    if (!welcome)
        return fail(lastError_.isEmpty() ? QStringLiteral("the gateway did not answer")
                                         : lastError_);
    return true;
}

std::optional<QJsonObject> LentLine::WaitFor(const QString &type, qint64 id, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
            const QString got = it->value("type").toString();
            if (got == QLatin1String("refused")) {
                lastError_ =
                    QStringLiteral("the gateway refused us: %1").arg(it->value("error").toString());
                inbox_.erase(it);
                return std::nullopt;
            }
            if (got == type && (id < 0 || it->value("id").toInteger() == id)) {
                QJsonObject message = *it;
                inbox_.erase(it);
                return message;
            }
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (!Connected() || left <= 0) {
            if (lastError_.isEmpty())
                lastError_ = Connected() ? QStringLiteral("the gateway did not answer in time")
                                         : QStringLiteral("the gateway closed the connection");
            return std::nullopt;
        }
        QEventLoop loop;
        QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
        QObject::connect(socket_.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

ExchangeResult LentLine::Run(int kind, std::uint8_t address, const CommandCode &command,
                             const FrameData &data, bool replyToo, LinkStatus *purgeStatus)
{
    lastError_.clear();
    if (!Connected()) {
        lastError_ = QStringLiteral("the gateway closed the connection");
        return GatewayGone();
    }
    LentRequest request;
    request.kind = static_cast<LentRequest::Kind>(kind);
    request.address = address;
    request.command = command;
    request.data = data;
    request.replyToo = replyToo;
    request.attempts = attempts_;
    request.replyBudgetMs = replyBudgetMs_;
    const qint64 id = nextId_++;
    socket_->sendTextMessage(QString::fromUtf8(Compact(RequestJson(id, request))));
    // The exchange's own time, and the polls that may run before it.
    const int allowMs = attempts_ * (replyBudgetMs_ + 100) + 10000;
    const std::optional<QJsonObject> answer = WaitFor(QStringLiteral("result"), id, allowMs);
    if (!answer)
        return GatewayGone();
    const LentResult result = ResultOfJson(*answer);
    for (const QString &line : result.statusLines)
        statusLog_.Append(line);
    for (const QString &line : result.traceLines)
        messageTrace_.Append(line);
    if (purgeStatus)
        *purgeStatus = result.purgeStatus;
    if (!result.error.isEmpty()) {
        lastError_ = result.error;
        return GatewayGone();
    }
    return result.exchange;
}

ExchangeResult LentLine::ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                        const FrameData &data)
{
    return Run(LentRequest::Transaction, address, command, data, false);
}

ExchangeResult LentLine::ReceiveStreamFrame(bool replyToo)
{
    return Run(LentRequest::ReceiveStreamFrame, 0, {'\0', '\0', '\0', '\0'}, {0, 0, 0, 0},
               replyToo);
}

ExchangeResult LentLine::SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                          const FrameData &data)
{
    return Run(LentRequest::SendKeepingInput, address, command, data, false);
}

ExchangeResult LentLine::Listen()
{
    return Run(LentRequest::Listen, 0, {'\0', '\0', '\0', '\0'}, {0, 0, 0, 0}, false);
}

LinkStatus LentLine::PurgePort()
{
    LinkStatus status = LinkBit::PurgeFailed;
    Run(LentRequest::Purge, 0, {'\0', '\0', '\0', '\0'}, {0, 0, 0, 0}, false, &status);
    return status;
}

std::int64_t LentLine::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LentLine::HoldLine(bool hold)
{
    if (Connected())
        socket_->sendTextMessage(QString::fromUtf8(Compact({{"type", "hold"}, {"hold", hold}})));
}
