#include "gateway/lend/lend_face.h"

#include "gateway/lend/lend_session.h"
#include "gateway/line/line_worker.h"
#include "gateway/line/poller.h"
#include "service/device_connection.h"
#include "service/history/history_recorder.h"
#include "service/history/history_rows.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Equal or not in a time that does not tell how much of a guess was right.
bool SameSecret(const QByteArray &a, const QByteArray &b)
{
    const qsizetype length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

} // namespace

bool ReadLendTokens(const QString &path, std::vector<LendToken> &tokens, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    int number = 0;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 2 || parts[1].size() < 16) {
            if (error)
                *error = QStringLiteral("%1: line %2: NAME TOKEN, the token at least 16 "
                                        "characters")
                             .arg(path)
                             .arg(number);
            return false;
        }
        tokens.push_back({QString::fromUtf8(parts[0]), parts[1]});
    }
    if (tokens.empty() && error)
        *error = QStringLiteral("%1 holds no token").arg(path);
    return !tokens.empty();
}

struct LendFace::Session
{
    QWebSocket *socket = nullptr;
    QString peer;
    QString token; // its name, once presented
    QString line;
    bool held = false;
    int streamAddress = -1; // a STAR it sent while holding: what a lease's end stops
    QElapsedTimer lastHeard;
};

LendFace::LendFace(FindLine findLine, Held held, std::vector<LendToken> tokens, GatewayLog log,
                   int leaseMs, HistoryRecorder *history)
    : findLine_(std::move(findLine))
    , held_(std::move(held))
    , tokens_(std::move(tokens))
    , log_(std::move(log))
    , leaseMs_(leaseMs)
    , history_(history)
{
    connect(&leaseTimer_, &QTimer::timeout, this, [this] { CheckLeases(); });
    leaseTimer_.start(std::max(50, leaseMs_ / 10));
}

LendFace::~LendFace()
{
    for (auto &[socket, session] : sessions_)
        EndHold(session.get(), QStringLiteral("the gateway stops"));
}

void LendFace::Log(const QString &line) const
{
    if (log_)
        log_(line);
}

bool LendFace::Listen(const Listener &listener, const QString &certFile, const QString &keyFile,
                      QString *error)
{
    const bool tls = !certFile.isEmpty();
    server_ = new QWebSocketServer(
        QStringLiteral("px550-gateway"),
        tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (tls) {
        QFile cert(certFile);
        QFile key(keyFile);
        const QList<QSslCertificate> chain = cert.open(QIODevice::ReadOnly)
                                                 ? QSslCertificate::fromData(cert.readAll())
                                                 : QList<QSslCertificate>{};
        const QByteArray pem = key.open(QIODevice::ReadOnly) ? key.readAll() : QByteArray();
        const QSslKey rsa(pem, QSsl::Rsa);
        const QSslKey usable = rsa.isNull() ? QSslKey(pem, QSsl::Ec) : rsa;
        if (chain.isEmpty() || usable.isNull()) {
            if (error)
                *error = QStringLiteral("cannot read the certificate %1 or its key %2 (PEM, the "
                                        "key not encrypted)")
                             .arg(certFile, keyFile);
            return false;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(usable);
        configuration.setPeerVerifyMode(
            QSslSocket::VerifyNone); // clients prove themselves by token
        server_->setSslConfiguration(configuration);
    }
    if (!server_->listen(listener.address, listener.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(listener.host)
                         .arg(listener.port)
                         .arg(server_->errorString());
        return false;
    }
    connect(server_, &QWebSocketServer::newConnection, this, [this] { OnConnection(); });
    return true;
}

quint16 LendFace::Port() const
{
    return server_ ? server_->serverPort() : 0;
}

std::vector<QString> LendFace::HeldLines() const
{
    std::vector<QString> lines;
    for (const auto &[socket, session] : sessions_)
        if (session->held)
            lines.push_back(session->line);
    return lines;
}

void LendFace::OnConnection()
{
    while (QWebSocket *socket = server_->nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->socket = socket;
        session->peer =
            QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        session->lastHeard.start();
        Session *raw = session.get();
        sessions_[socket] = std::move(session);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { OnMessage(raw, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const auto found = sessions_.find(socket);
            if (found == sessions_.end())
                return;
            EndHold(found->second.get(), QStringLiteral("the client went away"));
            sessions_.erase(found);
            socket->deleteLater();
        });
    }
}

void LendFace::OnMessage(Session *session, const QString &text)
{
    session->lastHeard.restart();
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value("type").toString();
    if (session->token.isEmpty()) {
        if (type == QLatin1String("hello"))
            return Hello(session, message);
        Log(QStringLiteral("lend: %1 sent something before its token; closed").arg(session->peer));
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    if (type == QLatin1String("exchange"))
        return Exchange(session, message);
    if (type == QLatin1String("hold"))
        return Hold(session, message.value("hold").toBool());
    if (type == QLatin1String("ping"))
        return;
    session->socket->sendTextMessage(QString::fromUtf8(
        Compact({{"type", "error"}, {"error", QStringLiteral("unknown message '%1'").arg(type)}})));
}

void LendFace::Hello(Session *session, const QJsonObject &message)
{
    const QByteArray presented = message.value("token").toString().toUtf8();
    QString name;
    for (const LendToken &token : tokens_) // every one compared, the right one or not
        if (SameSecret(token.secret, presented))
            name = token.name;
    const QString line = message.value("line").toString();
    const auto refuse = [&](const QString &why) {
        session->socket->sendTextMessage(
            QString::fromUtf8(Compact({{"type", "refused"}, {"error", why}})));
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    };
    if (name.isEmpty()) {
        Log(QStringLiteral("lend: %1 presented a wrong token; refused").arg(session->peer));
        return refuse(QStringLiteral("the token is not one this gateway knows"));
    }
    if (!findLine_(line)) {
        Log(QStringLiteral("lend: %1 (%2) asked for line '%3', which this gateway has not")
                .arg(session->peer, name, line));
        return refuse(QStringLiteral("this gateway has no line '%1'").arg(line));
    }
    session->token = name;
    session->line = line;
    Log(QStringLiteral("lend: line '%1' lent to %2 (token %3)").arg(line, session->peer, name));
    session->socket->sendTextMessage(
        QString::fromUtf8(Compact({{"type", "welcome"}, {"line", line}})));
}

void LendFace::Exchange(Session *session, const QJsonObject &message)
{
    const qint64 id = message.value("id").toInteger();
    QString why;
    const std::optional<LentRequest> request = RequestOfJson(message, &why);
    LineWorker *worker = findLine_(session->line);
    LentResult refused;
    if (!request || !worker) {
        refused.error = request ? QStringLiteral("the line '%1' is gone").arg(session->line) : why;
        session->socket->sendTextMessage(
            QString::fromUtf8(Compact(ResultJson(static_cast<std::uint64_t>(id), refused))));
        return;
    }
    const std::string command(request->command.begin(), request->command.end());
    if (session->held && command == "STAR")
        session->streamAddress = request->address;
    if (command == "STOP")
        session->streamAddress = -1;
    // A set, found by its command in the command tables, changes what the polls know of the
    // unit.
    const std::optional<LentSet> set = LentSetOf(request->command, request->data);
    if (set)
        Log(QStringLiteral("lend: %1 (token %2) sets %3 at address %4 on line '%5'")
                .arg(session->peer, session->token, QString::fromStdString(command))
                .arg(request->address)
                .arg(session->line));
    QPointer<QWebSocket> socket = session->socket;
    // A set is recorded with who made it: the peer and the name of its token.
    HistoryRecorder *history = set ? history_ : nullptr;
    const QString user = QStringLiteral("token %1 from %2").arg(session->token, session->peer);
    worker->Enqueue(
        {set ? request->address : LineJob::NoUnit,
         [request = *request](DeviceConnection &connection, GatewayPoller &poller) -> std::any {
             const LentResult result = RunLentRequest(connection, request);
             // The streamed unit's positions still reach the broker.
             const ExchangeResult &e = result.exchange;
             if (request.kind == LentRequest::ReceiveStreamFrame && e.accepted &&
                 e.reply[FrameByte::Command] == 0x00)
                 poller.Streamed(e.reply[FrameByte::Address], DataToValue(FrameDataOf(e.reply)));
             return result;
         },
         [socket, id, address = request->address, set, history, user,
          line = session->line](const std::any &ran) {
             const auto &result = std::any_cast<const LentResult &>(ran);
             if (history) {
                 HistoryEntry by =
                     NewHistoryEntry(QStringLiteral("px550ctl gateway (lent line)"), line, address);
                 by.user = user;
                 // The client reads back itself if it wants to; the gateway sees only the echo.
                 by.reason = QStringLiteral("through the lent line");
                 history->Record(LentSetRow(std::move(by), *set, result.exchange.accepted));
             }
             if (socket)
                 socket->sendTextMessage(QString::fromUtf8(
                     Compact(ResultJson(static_cast<std::uint64_t>(id), result))));
         }});
}

void LendFace::Hold(Session *session, bool hold)
{
    LineWorker *worker = findLine_(session->line);
    if (!worker || session->held == hold)
        return;
    if (!hold)
        return EndHold(session, {});
    session->held = true;
    worker->SetHeld(true);
    if (held_)
        held_(session->line, true);
    Log(QStringLiteral("lend: line '%1' held by %2 (token %3); its polls wait")
            .arg(session->line, session->peer, session->token));
}

// The hold ends: a stream the client left running is stopped on the wire first.
void LendFace::EndHold(Session *session, const QString &why)
{
    if (!session->held)
        return;
    session->held = false;
    LineWorker *worker = findLine_(session->line);
    if (!worker)
        return;
    if (session->streamAddress >= 0) {
        const auto address = static_cast<std::uint8_t>(session->streamAddress);
        worker->Enqueue(
            {address, [address](DeviceConnection &connection, GatewayPoller &) -> std::any {
                 connection.Acquisition.StopCyclicTransmission(address);
                 return {};
             }});
        session->streamAddress = -1;
    }
    worker->SetHeld(false);
    if (held_)
        held_(session->line, false);
    Log(QStringLiteral("lend: line '%1' back to its polls%2")
            .arg(session->line, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
}

void LendFace::CheckLeases()
{
    std::vector<QPointer<QWebSocket>> expired;
    for (auto &[socket, session] : sessions_) {
        if (session->held && session->lastHeard.elapsed() > leaseMs_) {
            EndHold(session.get(),
                    QStringLiteral("%1 was silent past its lease of %2 s: its stream stopped")
                        .arg(session->peer)
                        .arg(leaseMs_ / 1000.0));
            expired.emplace_back(socket);
        }
    }
    // Closed once the sessions are no longer walked: a close may end its session at once.
    for (const QPointer<QWebSocket> &socket : expired)
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}
