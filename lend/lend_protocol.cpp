#include "lend/lend_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const char *const KindNames[] = {"transaction", "sendKeepingInput", "receiveStreamFrame", "listen",
                                 "purge"};

QJsonArray Bytes(const std::uint8_t *bytes, std::size_t count)
{
    QJsonArray array;
    for (std::size_t i = 0; i < count; ++i)
        array.append(bytes[i]);
    return array;
}

template<std::size_t N> bool ReadBytes(const QJsonValue &value, std::array<std::uint8_t, N> &bytes)
{
    const QJsonArray array = value.toArray();
    if (array.size() != static_cast<qsizetype>(N))
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int byte = array.at(static_cast<qsizetype>(i)).toInt(-1);
        if (byte < 0 || byte > 255)
            return false;
        bytes[i] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

QStringList Strings(const QJsonValue &value)
{
    QStringList lines;
    for (const QJsonValue line : value.toArray())
        lines << line.toString();
    return lines;
}

} // namespace

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject RequestJson(std::uint64_t id, const LentRequest &request)
{
    return {{"type", "exchange"},
            {"id", static_cast<qint64>(id)},
            {"kind", KindNames[request.kind]},
            {"address", request.address},
            {"command", QString::fromLatin1(request.command.data(), 4)},
            {"data", Bytes(request.data.data(), request.data.size())},
            {"replyToo", request.replyToo},
            {"attempts", request.attempts},
            {"replyBudgetMs", request.replyBudgetMs}};
}

// Everything is checked: the request comes from the network.
std::optional<LentRequest> RequestOfJson(const QJsonObject &object, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<LentRequest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    LentRequest request;
    const QString kind = object.value("kind").toString();
    int index = 0;
    for (; index < 5 && kind != QLatin1String(KindNames[index]); ++index) {
    }
    if (index == 5)
        return fail(QStringLiteral("unknown kind of exchange '%1'").arg(kind));
    request.kind = static_cast<LentRequest::Kind>(index);
    const int address = object.value("address").toInt(-1);
    if (address < 0 || address > 31)
        return fail(QStringLiteral("the address is 0 to 31"));
    request.address = static_cast<std::uint8_t>(address);
    const QByteArray command = object.value("command").toString().toLatin1();
    if (command.size() != 4)
        return fail(QStringLiteral("a command is 4 characters"));
    std::copy(command.begin(), command.end(), request.command.begin());
    if (!ReadBytes(object.value("data"), request.data))
        return fail(QStringLiteral("data is 4 bytes"));
    request.replyToo = object.value("replyToo").toBool();
    request.attempts = object.value("attempts").toInt(3);
    request.replyBudgetMs = object.value("replyBudgetMs").toInt(500);
    // Bounds a careless or hostile client cannot stretch: the line is everybody's.
    if (request.attempts < 1 || request.attempts > 3 || request.replyBudgetMs < 1 ||
        request.replyBudgetMs > 2000)
        return fail(QStringLiteral("attempts are 1 to 3, reply budgets 1 to 2000 ms"));
    return request;
}

QJsonObject ResultJson(std::uint64_t id, const LentResult &result)
{
    const ExchangeResult &e = result.exchange;
    QJsonObject object{{"type", "result"},
                       {"id", static_cast<qint64>(id)},
                       {"request", Bytes(e.request.data(), e.request.size())},
                       {"sendStatus", static_cast<qint64>(e.sendStatus)},
                       {"receiveStatus", static_cast<qint64>(e.receiveStatus)},
                       {"reply", Bytes(e.reply.data(), e.reply.size())},
                       {"bytesReceived", e.bytesReceived},
                       {"accepted", e.accepted},
                       {"wrongAddress", e.wrongAddress},
                       {"wrongCommand", e.wrongCommand},
                       {"responseMs", e.responseMs},
                       {"purgeStatus", static_cast<qint64>(result.purgeStatus)},
                       {"status", QJsonArray::fromStringList(result.statusLines)},
                       {"trace", QJsonArray::fromStringList(result.traceLines)},
                       {"lineMs", static_cast<qint64>(result.lineMs)}};
    if (!result.error.isEmpty())
        object.insert("error", result.error);
    return object;
}

LentResult ResultOfJson(const QJsonObject &object)
{
    LentResult result;
    ExchangeResult &e = result.exchange;
    ReadBytes(object.value("request"), e.request);
    e.sendStatus = static_cast<LinkStatus>(object.value("sendStatus").toInteger());
    e.receiveStatus = static_cast<LinkStatus>(object.value("receiveStatus").toInteger());
    ReadBytes(object.value("reply"), e.reply);
    e.bytesReceived = object.value("bytesReceived").toInt();
    e.accepted = object.value("accepted").toBool();
    e.wrongAddress = object.value("wrongAddress").toBool();
    e.wrongCommand = object.value("wrongCommand").toBool();
    e.responseMs = object.value("responseMs").toInt(-1);
    result.purgeStatus = static_cast<LinkStatus>(object.value("purgeStatus").toInteger());
    result.statusLines = Strings(object.value("status"));
    result.traceLines = Strings(object.value("trace"));
    result.lineMs = object.value("lineMs").toInteger();
    result.error = object.value("error").toString();
    return result;
}
