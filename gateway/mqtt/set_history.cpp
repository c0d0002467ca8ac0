#include "gateway/mqtt/set_history.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QString> TextOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

// A list value as the operator reads it ("Down"), a number as it is.
std::optional<QString> ValueOf(const QJsonObject &object, const QString &key)
{
    if (auto text = TextOf(object, (key + QStringLiteral("Text")).toUtf8().constData()))
        return text;
    return TextOf(object, key.toUtf8().constData());
}

} // namespace

QString GatewayHistoryProgram()
{
    return QStringLiteral("px550ctl gateway %1").arg(QCoreApplication::applicationVersion());
}

std::vector<HistoryEntry> SetResultHistory(const QByteArray &result, const QString &line,
                                           int address, const QString &reason)
{
    const QJsonObject object = QJsonDocument::fromJson(result).object();
    const QJsonObject results = object.value("results").toObject();
    std::vector<HistoryEntry> entries;
    for (auto it = results.begin(); it != results.end(); ++it) {
        const QJsonObject code = it.value().toObject();
        HistoryEntry entry = NewHistoryEntry(GatewayHistoryProgram(), line, address);
        entry.deviceType = object.value("type").toString();
        entry.code = it.key() == QLatin1String("reset") ? QStringLiteral("ZERO") : it.key();
        entry.before = ValueOf(code, QStringLiteral("before"));
        entry.sent = ValueOf(code, QStringLiteral("sent"));
        entry.readBack =
            ValueOf(code, it.key() == QLatin1String("reset") ? QStringLiteral("count")
                                                             : QStringLiteral("readBack"));
        if (!entry.sent && it.key() != QLatin1String("reset"))
            continue; // checked and refused before the wire: nothing was written
        entry.outcome = code.value("ok").toBool()
                            ? (entry.readBack ? HistoryOutcome::Verified : HistoryOutcome::Set)
                            : (entry.readBack ? HistoryOutcome::Differs : HistoryOutcome::Failed);
        entry.reason = reason;
        entries.push_back(std::move(entry));
    }
    return entries;
}
