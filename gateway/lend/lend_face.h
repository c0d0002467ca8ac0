#pragma once
#include "gateway/config/listener.h"
#include "gateway/config/options.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

class HistoryRecorder;
class LineWorker;
class QWebSocket;
class QWebSocketServer;

// A client's token, as the token file holds it: "NAME TOKEN" a line.
struct LendToken
{
    QString name;
    QByteArray secret;
};
// Reads a token file (one "NAME TOKEN" a line, # comments); false with the reason.
bool ReadLendTokens(const QString &path, std::vector<LendToken> &tokens, QString *error);

// The gateway's lines lent to clients over a WebSocket (docs/lend.md): a client presents a
// token and names a line, then sends exchanges; each runs whole on the line's thread between
// two polls and its whole result goes back. A client that holds the line (a stream, a scan)
// stops its polls until it lets go, vanishes or stays silent past the lease; the gateway then
// sends STOP to the unit it streamed from and the polls resume. On the main thread.
class LendFace : public QObject
{
public:
    using FindLine = std::function<LineWorker *(const QString &name)>;
    // `held`: a line was taken by a client or given back.
    using Held = std::function<void(const QString &line, bool held)>;
    // `history`: where each set of a client is recorded, with the peer and the token's name.
    LendFace(FindLine findLine, Held held, std::vector<LendToken> tokens, GatewayLog log,
             int leaseMs, HistoryRecorder *history = nullptr);
    ~LendFace() override;

    // With a certificate and key (PEM), TLS only.
    bool Listen(const Listener &listener, const QString &certFile, const QString &keyFile,
                QString *error);
    quint16 Port() const;
    // The lines held by a client now, by name: what /healthz and the status topic call lent.
    std::vector<QString> HeldLines() const;

private:
    struct Session;
    void OnConnection();
    void OnMessage(Session *session, const QString &text);
    void Hello(Session *session, const QJsonObject &message);
    void Exchange(Session *session, const QJsonObject &message);
    void Hold(Session *session, bool hold);
    void EndHold(Session *session, const QString &why);
    void CheckLeases();
    void Log(const QString &line) const;

    FindLine findLine_;
    Held held_;
    std::vector<LendToken> tokens_;
    GatewayLog log_;
    int leaseMs_;
    HistoryRecorder *history_;
    QWebSocketServer *server_ = nullptr;
    std::map<QWebSocket *, std::unique_ptr<Session>> sessions_;
    QTimer leaseTimer_;
};
