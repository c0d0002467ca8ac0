#include "service/gateway_options.h"

#include <QUrl>

std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<BrokerUrl> {
        if (error)
            *error = QStringLiteral("%1: %2 (expected mqtt://HOST:PORT/PREFIX)")
                         .arg(QString::fromStdString(url), why);
        return std::nullopt;
    };
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return fail(parsed.errorString().section(QLatin1Char(';'), 0, 0));
    if (parsed.scheme().compare(QLatin1String("mqtt"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("only mqtt:// is understood"));
    // Secrets on a command line end up in shell histories and process lists.
    if (!parsed.userInfo().isEmpty())
        return fail(QStringLiteral("a user name or password is not taken in the URL"));
    // Decoded first, so an escaped wildcard such as %2B is caught too; a plain # is split off by
    // QUrl as the fragment.
    QString path = parsed.path(QUrl::FullyDecoded);
    if (parsed.hasFragment() || path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')))
        return fail(QStringLiteral("+ and # are wildcards, not topic text"));
    if (parsed.hasQuery())
        return fail(QStringLiteral("a query (?...) means nothing here"));

    BrokerUrl broker;
    broker.host = parsed.host().toStdString();
    if (broker.host.empty())
        return fail(QStringLiteral("no host"));
    if (parsed.port() == 0)
        return fail(QStringLiteral("the port must be 1..65535"));
    // port() is -1 when the URL names none, so only a written 0 was refused above and here the
    // default stays.
    broker.port = parsed.port(broker.port);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty()) {
        if (path.contains(QStringLiteral("//")))
            return fail(QStringLiteral("empty topic level in the prefix"));
        broker.prefix = path.toStdString();
    }
    return broker;
}
