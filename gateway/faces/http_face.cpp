#include "gateway/faces/http_face.h"

#include "gateway/config/listener.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

struct HttpFace::Connection
{
    enum State {
        Reading,   // the request head is coming in
        Answering, // the answer is being written
        Lingering, // answered and our side shut: waiting for the peer to close
    };
    QTcpSocket *socket = nullptr;
    QTimer *deadline = nullptr; // the socket's child
    QByteArray head;
    State state = Reading;
};

namespace {

const QByteArray MetricsType = "text/plain; version=0.0.4; charset=utf-8";
const QByteArray JsonType = "application/json";
const QByteArray TextType = "text/plain; charset=utf-8";

QByteArray Response(int status, const char *reason, const QByteArray &type, const QByteArray &body,
                    bool withBody = true, const QByteArray &extraHeaders = {})
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\n";
    response += extraHeaders;
    response += "Connection: close\r\n\r\n";
    if (withBody)
        response += body;
    return response;
}

QByteArray Failure(int status, const char *reason, const QByteArray &extraHeaders = {})
{
    return Response(status, reason, TextType, QByteArray(reason) + '\n', true, extraHeaders);
}

// Where the head ends (past its empty line), or -1 while it has not.
qsizetype HeadEnd(const QByteArray &data)
{
    // Bare LF line ends are taken too, as most servers do.
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    const qsizetype crlfEnd = crlf >= 0 ? crlf + 4 : -1;
    const qsizetype lfEnd = lf >= 0 ? lf + 2 : -1;
    if (crlfEnd < 0 || lfEnd < 0)
        return std::max(crlfEnd, lfEnd);
    return std::min(crlfEnd, lfEnd);
}

bool IsToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && !QByteArray("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

QString Endpoint(const QString &host, quint16 port)
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

} // namespace

HttpFace::HttpFace(std::function<GatewayMetrics::Health()> health, Answer metrics, QObject *parent)
    : QObject(parent)
    , health_(std::move(health))
    , metrics_(std::move(metrics))
{
    connect(&server_, &QTcpServer::newConnection, this, &HttpFace::TakeConnections);
}

HttpFace::~HttpFace()
{
    for (Connection *connection : connections_) {
        connection->socket->disconnect(this);
        connection->deadline->disconnect(this);
        delete connection->socket;
        delete connection;
    }
}

bool HttpFace::Listen(const QString &host, quint16 port, QString *error)
{
    const std::optional<QHostAddress> address = ParseListenHost(host);
    if (!address) {
        if (error)
            *error = QStringLiteral("%1: not an IP address").arg(host);
        return false;
    }
    if (server_.listen(*address, port))
        return true;
    if (error) {
        const QString where = Endpoint(host, port);
        switch (server_.serverError()) {
        case QAbstractSocket::AddressInUseError:
            *error = QStringLiteral("%1 is in use").arg(where);
            break;
        case QAbstractSocket::SocketAccessError:
            *error = QStringLiteral("%1: permission denied (ports below 1024 need privileges)")
                         .arg(where);
            break;
        case QAbstractSocket::SocketAddressNotAvailableError:
            *error = QStringLiteral("%1: %2 is not an address of this machine").arg(where, host);
            break;
        default:
            *error = QStringLiteral("%1: %2").arg(where, server_.errorString());
        }
    }
    return false;
}

quint16 HttpFace::Port() const
{
    return server_.serverPort();
}

void HttpFace::TakeConnections()
{
    // Beyond the limit, peers wait in the listen queue until a connection ends.
    while (connections_.size() < ConnectionLimit && server_.hasPendingConnections()) {
        auto *connection = new Connection;
        connection->socket = server_.nextPendingConnection();
        connection->deadline = new QTimer(connection->socket);
        connection->deadline->setSingleShot(true);
        connections_.insert(connection);

        QTcpSocket *socket = connection->socket;
        connect(socket, &QTcpSocket::readyRead, this,
                [this, connection] { OnReadyRead(connection); });
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this, connection] { OnBytesWritten(connection); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, connection] { Finish(connection); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, connection] { Finish(connection); });
        connect(connection->deadline, &QTimer::timeout, this,
                [this, connection] { OnTimeout(connection); });
        connection->deadline->start(timeout_);
        if (socket->bytesAvailable() > 0)
            OnReadyRead(connection);
    }
}

void HttpFace::OnReadyRead(Connection *connection)
{
    const QByteArray data = connection->socket->readAll();
    if (connection->state != Connection::Reading)
        return; // anything after the request is not ours to read
    connection->head += data;
    // Empty lines before a request line are allowed.
    qsizetype start = 0;
    while (start < connection->head.size() &&
           (connection->head[start] == '\r' || connection->head[start] == '\n'))
        ++start;
    connection->head.remove(0, start);

    const qsizetype end = HeadEnd(connection->head);
    if (end > HeadLimit || (end < 0 && connection->head.size() > HeadLimit)) {
        Send(connection, Failure(431, "Request Header Fields Too Large"));
        return;
    }
    if (end >= 0)
        Send(connection, Respond(connection->head.left(end)));
}

void HttpFace::OnTimeout(Connection *connection)
{
    if (connection->state == Connection::Reading)
        Send(connection, Failure(408, "Request Timeout"));
    else
        Finish(connection);
}

QByteArray HttpFace::Respond(const QByteArray &head) const
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QList<QByteArray> request = lines.constFirst().split(' ');
    if (request.size() != 3 || !IsToken(request[0]) || !request[1].startsWith('/'))
        return Failure(400, "Bad Request");
    const QByteArray &version = request[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return version.startsWith("HTTP/") ? Failure(505, "HTTP Version Not Supported")
                                           : Failure(400, "Bad Request");
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0 || !IsToken(lines[i].left(colon)))
            return Failure(400, "Bad Request");
    }

    // Nothing we serve takes a query: it is ignored.
    const qsizetype query = request[1].indexOf('?');
    const QByteArray path = query < 0 ? request[1] : request[1].left(query);
    const QByteArray &method = request[0];
    if (path != "/healthz" && path != "/metrics")
        return Failure(404, "Not Found");
    if (method != "GET" && method != "HEAD")
        return Failure(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
    const bool withBody = method == "GET";
    if (path == "/metrics")
        return Response(200, "OK", MetricsType, metrics_(), withBody);
    const GatewayMetrics::Health health = health_();
    return health.ok ? Response(200, "OK", JsonType, health.json, withBody)
                     : Response(503, "Service Unavailable", JsonType, health.json, withBody);
}

void HttpFace::Send(Connection *connection, const QByteArray &response)
{
    connection->state = Connection::Answering;
    connection->head.clear();
    // The peer has as long again to take the answer.
    connection->deadline->start(timeout_);
    connection->socket->write(response);
    // Out now, as far as the system takes it: once a peer that shut its side after the request
    // is seen to have done so, the socket closes and what it still holds is lost.
    connection->socket->flush();
    if (connections_.count(connection) > 0) // a write that failed has finished it already
        OnBytesWritten(connection);
}

void HttpFace::OnBytesWritten(Connection *connection)
{
    if (connection->state != Connection::Answering || connection->socket->bytesToWrite() > 0)
        return;
    // Shut our side only, and close when the peer does: closing with its bytes unread would
    // reset the connection and could throw away the answer before the peer read it.
    connection->state = Connection::Lingering;
    const auto descriptor = connection->socket->socketDescriptor();
#ifdef _WIN32
    ::shutdown(SOCKET(descriptor), SD_SEND);
#else
    ::shutdown(int(descriptor), SHUT_WR);
#endif
}

void HttpFace::Finish(Connection *connection)
{
    if (connections_.erase(connection) == 0)
        return;
    connection->deadline->stop();
    connection->deadline->disconnect(this);
    connection->socket->disconnect(this);
    connection->socket->abort();
    connection->socket->deleteLater();
    delete connection;
    // Later, not from inside whatever finished this one.
    QMetaObject::invokeMethod(this, &HttpFace::TakeConnections, Qt::QueuedConnection);
}
