#include "gateway/mqtt/unit_set.h"

#include "lend/lend_protocol.h" // Compact: one JSON object on one line
#include "link/exchange_result.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"
#include "service/unit_identity.h"
#include "service/verified_set.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

const QString ResetKey = QStringLiteral("reset");

QJsonObject ResultHead(std::uint8_t address, const QDateTime &now)
{
    return {{QStringLiteral("time"), now.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("address"), address}};
}

std::optional<UnitSetRequest> Refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

QString JsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("undefined");
    }
}

// The value as a person would type it, for the same check the command line makes. A whole
// number is written without a fraction; anything else keeps it, and the check says why not.
QString ValueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    const double number = value.toDouble();
    if (std::trunc(number) == number && std::abs(number) < 9.2e18)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', 17);
}

// The command line's checks offer --force; a set over MQTT has none, so the offer is left out.
QString WithoutForceOffer(const QString &why)
{
    const qsizetype offer = why.indexOf(QStringLiteral(" (--force"));
    return offer < 0 ? why : why.left(offer);
}

// Puts a value as the result shows it: the number, and a list entry's text beside it.
void InsertValue(QJsonObject &entry, const QString &key, const CodeSetResult &code,
                 std::int32_t value)
{
    entry.insert(key, value);
    if (code.info && IsListParameter(*code.info))
        entry.insert(key + QStringLiteral("Text"),
                     ParameterValueText(*code.info, code.valueType, value));
}

QJsonObject CodeJson(const CodeSetResult &code)
{
    QJsonObject entry{{QStringLiteral("ok"), code.ok}};
    if (code.error)
        entry.insert(QStringLiteral("error"), *code.error);
    if (code.before)
        InsertValue(entry, QStringLiteral("before"), code, *code.before);
    if (code.sent)
        InsertValue(entry, QStringLiteral("sent"), code, *code.sent);
    if (code.readBack)
        InsertValue(entry, code.info ? QStringLiteral("readBack") : QStringLiteral("count"), code,
                    *code.readBack);
    return entry;
}

// One value of a request after its check: the number to send, or why it is not sent.
struct CheckedValue
{
    ParameterInfo info;
    std::optional<std::int32_t> value;
    QString error;
};

// One request on one unit: checks every value against the unit's type, then sets and reads
// back each one that passed.
class UnitSetRun
{
public:
    UnitSetRun(ParameterClient &client, std::uint8_t address, const UnitSetRequest &request)
        : client_(client)
        , address_(address)
        , request_(request)
    {
    }

    // Fills the result's unit type, its codes and, when the unit failed, the error.
    void Run(UnitSetResult &result)
    {
        result_ = &result;
        if (request_.reset)
            Reset();
        else
            SetValues();
        if (failure_)
            result.error = failure_->message;
    }

private:
    void Failure(const ParameterInfo &info, const QString &why)
    {
        CodeSetResult code;
        code.info = info;
        code.error = why;
        result_->codes.push_back(std::move(code));
    }

    // The position reset, with the count read after it: what the unit shows from now on.
    void Reset()
    {
        // The count before, for the change history; a reset goes ahead without it.
        const ParameterReply before = client_.ReadPosition(address_);
        const ParameterReply reset = client_.ResetPosition(address_);
        CodeSetResult code;
        if (!reset) {
            const QString what = QStringLiteral("the position reset");
            failure_ = UnitFailureOf(reset.exchange, address_, what);
            code.error = ExchangeFailureText(reset.exchange, what);
        } else if (const ParameterReply position = client_.ReadPosition(address_); !position) {
            code.error = ExchangeFailureText(position.exchange, QStringLiteral("TPOS"));
        } else {
            code.ok = true;
            code.readBack = position.value;
        }
        if (before)
            code.before = before.value;
        result_->codes.push_back(std::move(code));
    }

    void SetValues()
    {
        const UnitIdentity identity = ReadUnitIdentity(client_, address_, IdentityParts::Type);
        if (identity.failed) {
            failure_ = identity.failure;
            for (const auto &[info, value] : request_.values)
                Failure(info, QStringLiteral("not reached"));
            return;
        }
        result_->unitType = identity.deviceType;
        int type = identity.deviceType;
        for (const CheckedValue &checked : Checked(type)) {
            const bool isType = checked.info.parameter == Parameter::DeviceType;
            if (failure_) {
                Failure(checked.info, QStringLiteral("not reached"));
            } else if (typeRefused_ && !isType) {
                // Checked for a type the unit does not have: it would mean something else.
                Failure(checked.info, QStringLiteral("not sent: the device type was not set"));
            } else if (!checked.value) {
                Failure(checked.info, checked.error);
            } else {
                const bool took = SetOne(checked.info, type, *checked.value);
                if (isType && !took)
                    typeRefused_ = true;
            }
        }
    }
    // The values in the order they are set: the device type first, since every other value
    // means what it means under the unit's type; then the window's set-all order. Each is
    // checked for the type the unit will have.
    std::vector<CheckedValue> Checked(int &type)
    {
        std::vector<CheckedValue> checked;
        const auto typeValue =
            std::find_if(request_.values.begin(), request_.values.end(), [](const auto &entry) {
                return entry.first.parameter == Parameter::DeviceType;
            });
        if (typeValue != request_.values.end()) {
            checked.push_back(Check(typeValue->first, typeValue->second, type));
            if (!checked.front().value)
                typeRefused_ = true;
            else
                type = *checked.front().value;
        }
        std::vector<CheckedValue> parameters;
        for (const auto &[info, value] : request_.values)
            if (info.parameter != Parameter::DeviceType)
                parameters.push_back(Check(info, value, type));
        const std::vector<ParameterInfo> order = ProfileParameters(type);
        const auto rank = [&order](const CheckedValue &value) {
            return std::find_if(order.begin(), order.end(),
                                [&value](const ParameterInfo &info) {
                                    return info.parameter == value.info.parameter;
                                }) -
                   order.begin();
        };
        std::stable_sort(
            parameters.begin(), parameters.end(),
            [&rank](const CheckedValue &a, const CheckedValue &b) { return rank(a) < rank(b); });
        checked.insert(checked.end(), parameters.begin(), parameters.end());
        return checked;
    }

    CheckedValue Check(const ParameterInfo &info, const QJsonValue &value, int type) const
    {
        CheckedValue checked{info, std::nullopt, QString()};
        if (!TypeHasParameter(info, type)) {
            checked.error = QStringLiteral("a unit of type %1 has no such parameter")
                                .arg(SetResultTypeText(type));
            return checked;
        }
        QString why;
        checked.value = ParseParameterValue(info, type, ValueText(value), &why);
        checked.error = WithoutForceOffer(why);
        return checked;
    }

    // Sets the value and reads it back; true when the unit holds it.
    bool SetOne(const ParameterInfo &info, int type, std::int32_t value)
    {
        const QString name = QString::fromStdString(info.code);
        CodeSetResult code;
        code.info = info;
        code.valueType = type;
        // What the unit held, for the change history; the set goes ahead without it.
        if (const ParameterReply before = client_.Read(info.parameter, address_))
            code.before = before.value;
        const VerifiedSet set = SetAndVerify(client_, info.parameter, address_, value);
        code.ok = set.verified;
        code.sent = value;
        code.readBack = set.Holds();
        if (!set.set.ok)
            code.error = ExchangeFailureText(set.set.exchange, name);
        else if (!set.readBack.ok)
            code.error = ExchangeFailureText(set.readBack.exchange, name);
        else if (!set.verified)
            code.error = QStringLiteral("read back %1")
                             .arg(ParameterValueText(info, type, set.readBack.value));
        result_->codes.push_back(std::move(code));
        // Neither the set nor its read-back had an answer: the unit is gone, and the values
        // after this one are not sent into the silence.
        const UnitFailure setFailure = UnitFailureOf(set.set.exchange, address_, name);
        if (!set.set.ok && !set.readBack.ok && setFailure.noReply &&
            UnitFailureOf(set.readBack.exchange, address_, name).noReply)
            failure_ = setFailure;
        return set.verified;
    }

    ParameterClient &client_;
    const std::uint8_t address_;
    const UnitSetRequest &request_;
    UnitSetResult *result_ = nullptr;
    bool typeRefused_ = false; // the device type was asked for and did not take
    std::optional<UnitFailure> failure_;
};

} // namespace

std::optional<UnitSetRequest> ParseUnitSetRequest(const QByteArray &payload, QString *error)
{
    const QString example =
        QStringLiteral("give parameter codes with values, e.g. {\"PPR\": 2048, \"DIR\": "
                       "\"Down\"}, or {\"reset\": true}");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Refuse(error, QStringLiteral("not a JSON object (%1 at offset %2); %3")
                                 .arg(parseError.errorString())
                                 .arg(parseError.offset)
                                 .arg(example));
    if (!document.isObject())
        return Refuse(error, QStringLiteral("not a JSON object; ") + example);
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return Refuse(error, QStringLiteral("nothing to set; ") + example);

    UnitSetRequest request;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key.compare(ResetKey, Qt::CaseInsensitive) == 0) {
            if (object.size() > 1)
                return Refuse(error, QStringLiteral("\"reset\" goes alone, not with parameter "
                                                    "codes"));
            if (value != QJsonValue(true))
                return Refuse(error, QStringLiteral("\"reset\" takes true only"));
            request.reset = true;
            continue;
        }
        const auto info = ParameterOfCode(key);
        if (!info)
            return Refuse(error, QStringLiteral("unknown parameter code \"%1\"").arg(key));
        const QString code = QString::fromStdString(info->code);
        if (info->parameter == Parameter::Address)
            return Refuse(error, QStringLiteral("\"%1\" is not set over MQTT: the gateway polls "
                                                "the unit at its address and would lose it")
                                     .arg(key));
        if (!value.isDouble() && !value.isString())
            return Refuse(
                error,
                QStringLiteral("\"%1\": a number or a text, not %2").arg(key, JsonTypeName(value)));
        const bool twice =
            std::any_of(request.values.begin(), request.values.end(), [&info](const auto &entry) {
                return entry.first.parameter == info->parameter;
            });
        if (twice)
            return Refuse(error, QStringLiteral("%1 is given twice").arg(code));
        request.values.emplace_back(*info, value);
    }
    return request;
}

UnitSetResult RunUnitSet(ParameterClient &client, std::uint8_t address,
                         const UnitSetRequest &request, const QDateTime &now)
{
    UnitSetResult result;
    result.time = now;
    result.address = address;
    UnitSetRun(client, address, request).Run(result);
    return result;
}

QByteArray UnitSetResultJson(const UnitSetResult &result)
{
    QJsonObject object = ResultHead(result.address, result.time);
    if (result.unitType)
        object.insert(QStringLiteral("type"), SetResultTypeText(*result.unitType));
    QJsonObject results;
    for (const CodeSetResult &code : result.codes)
        results.insert(code.info ? QString::fromStdString(code.info->code) : ResetKey,
                       CodeJson(code));
    object.insert(QStringLiteral("results"), results);
    if (result.error)
        object.insert(QStringLiteral("error"), *result.error);
    object.insert(QStringLiteral("ok"), result.Ok());
    return Compact(object);
}

QByteArray RefusedSetResult(std::uint8_t address, const QString &why, const QDateTime &now)
{
    QJsonObject result = ResultHead(address, now);
    result.insert(QStringLiteral("ok"), false);
    result.insert(QStringLiteral("error"), why);
    return Compact(result);
}

QString SetsOffText()
{
    return QStringLiteral("sets are off: the gateway runs without --allow-set; nothing was sent");
}
