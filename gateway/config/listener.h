// Where a face of the gateway listens (--modbus, --http, --lend): HOST:PORT and its host read in
// this one place for every face.
#pragma once
#include <QHostAddress>
#include <QString>
#include <optional>

// A listening face of the gateway: HOST:PORT (port 0: a free one, as the log then says).
struct Listener
{
    bool on = false;
    QString host;         // as the log shows it: brackets off, localhost as 127.0.0.1
    QHostAddress address; // the host, parsed: what the face binds
    quint16 port = 0;
    bool operator==(const Listener &) const = default;
};

// HOST:PORT, [IPv6]:PORT or localhost:PORT; port 0 takes a free one. Without a reason a
// person can act on when it is none of them.
std::optional<Listener> ParseListener(const QString &text, QString *error);
// A host to listen on: an IP address, one in brackets, or localhost (127.0.0.1).
std::optional<QHostAddress> ParseListenHost(const QString &host);
// Whether a listening host keeps the face on this computer ("127.0.0.1", "::1", "localhost").
bool IsLoopback(const QString &host);
