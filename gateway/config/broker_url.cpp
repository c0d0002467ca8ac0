// mqtt[s]://HOST:PORT/PREFIX, read and checked; a password in it is refused and never shown.
#include "gateway/config/broker_url.h"

#include <QUrl>

namespace {

// The URL as it may be shown: a password in it becomes ***. Worked on the text as typed, since
// a URL that does not parse may hold one too; a password may hold / ? # @ as well, so all up
// to the last @ counts (masking a port too much is harmless, showing a secret is not).
QString MaskedUrl(const std::string &url)
{
    QString text = QString::fromStdString(url);
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype userStart = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'), userStart);
    if (at < userStart || colon < 0 || colon > at)
        return text;
    // host:1883/pre@fix is a port and a prefix, not a password.
    const qsizetype slash = text.indexOf(QLatin1Char('/'), colon);
    if (slash > colon + 1 && slash < at) {
        bool digits = true;
        for (qsizetype i = colon + 1; i < slash; ++i)
            digits = digits && text.at(i).isDigit();
        if (digits)
            return text;
    }
    return text.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
}

} // namespace

std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<BrokerUrl> {
        if (error)
            *error = QStringLiteral("%1: %2 (expected mqtt[s]://HOST:PORT/PREFIX)")
                         .arg(MaskedUrl(url), why);
        return std::nullopt;
    };
    // Secrets on a command line end up in shell histories and process lists; and Qt's own
    // complaint about a URL could quote a character of the password.
    if (MaskedUrl(url) != QString::fromStdString(url))
        return fail(QStringLiteral("a password is not taken in the URL (--username, "
                                   "--password-file)"));
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return fail(parsed.errorString().section(QLatin1Char(';'), 0, 0));
    BrokerUrl broker;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mqtts")) {
        broker.tls = true;
        broker.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        return fail(QStringLiteral("only mqtt:// and mqtts:// are understood"));
    }
    if (!parsed.userInfo().isEmpty())
        return fail(QStringLiteral("a user name or password is not taken in the URL "
                                   "(--username, --password-file)"));
    QString path = parsed.path(QUrl::FullyDecoded);
    if (parsed.hasFragment() || path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')))
        return fail(QStringLiteral("+ and # are wildcards, not topic text"));
    if (parsed.hasQuery())
        return fail(QStringLiteral("a query (?...) means nothing here"));

    broker.host = parsed.host().toStdString();
    if (broker.host.empty())
        return fail(QStringLiteral("no host"));
    if (parsed.port() == 0)
        return fail(QStringLiteral("the port must be 1..65535"));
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
