#pragma once
#include "gateway/faces/gateway_metrics.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <set>

// The gateway's health and metrics over HTTP: GET or HEAD of /healthz (JSON, 200 or 503) and
// /metrics (Prometheus text), nothing else, nothing writable. A small HTTP/1.1 reader of our own
// on QTcpServer, on the main thread's event loop: every answer is made from what the gateway
// already knows, so nothing here waits. Each connection carries one request and is closed after
// the answer. A peer cannot hold more than its share: the request head is bounded, a request
// that does not arrive in time is dropped, and only so many connections are served at once
// (the rest wait to be accepted).
class HttpFace : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<QByteArray()>; // the body, made when asked

    HttpFace(std::function<GatewayMetrics::Health()> health, Answer metrics,
             QObject *parent = nullptr);
    ~HttpFace() override;

    // On host (an IP address, or localhost) and port; false with a reason a person can act on
    // ("127.0.0.1:9100 is in use").
    bool Listen(const QString &host, quint16 port, QString *error);
    quint16 Port() const; // the bound port (port 0 asks for a free one)

    // How long a peer has to send its request, and then to take the answer.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    static constexpr int HeadLimit = 8 * 1024; // request line and headers, in bytes
    static constexpr std::size_t ConnectionLimit = 64;

private:
    struct Connection;

    void TakeConnections();
    void OnReadyRead(Connection *connection);
    void OnTimeout(Connection *connection);
    void Send(Connection *connection, const QByteArray &response);
    void OnBytesWritten(Connection *connection);
    QByteArray Respond(const QByteArray &head) const;
    void Finish(Connection *connection);

    std::function<GatewayMetrics::Health()> health_;
    Answer metrics_;
    QTcpServer server_;
    std::set<Connection *> connections_;
    std::chrono::milliseconds timeout_{10000};
};
