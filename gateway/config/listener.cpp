// HOST:PORT for every listening face, and whether a host keeps a face on this computer.
#include "gateway/config/listener.h"

namespace {

QString Unbracketed(QString host)
{
    host = host.trimmed();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
}

// Host names are not told apart by case.
bool IsLocalhost(const QString &host)
{
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QHostAddress> ParseListenHost(const QString &host)
{
    const QString bare = Unbracketed(host);
    if (IsLocalhost(bare))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(bare))
        return std::nullopt;
    return address;
}

std::optional<Listener> ParseListener(const QString &text, QString *error)
{
    const qsizetype colon = text.lastIndexOf(u':');
    const QString host = Unbracketed(text.left(colon));
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    const std::optional<QHostAddress> address = ParseListenHost(host);
    if (colon < 0 || !ok || port < 0 || port > 65535 || !address) {
        if (error)
            *error = QStringLiteral("HOST:PORT with an IP address (127.0.0.1:1502, [::1]:1502, "
                                    "0.0.0.0:1502), not '%1'")
                         .arg(text);
        return std::nullopt;
    }
    return Listener{true, IsLocalhost(host) ? QStringLiteral("127.0.0.1") : host, *address,
                    static_cast<quint16>(port)};
}

bool IsLoopback(const QString &host)
{
    const std::optional<QHostAddress> address = ParseListenHost(host);
    return address && address->isLoopback();
}
