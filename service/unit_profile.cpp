#include "service/unit_profile.h"

#include "params/device_parameters.h"
#include "params/parameter_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

namespace {

const QString FormatName = QStringLiteral("px550-unit-profile");
constexpr int FormatVersion = 1;

bool Fail(UnitFailure *out, const UnitFailure &failure)
{
    if (out)
        *out = failure;
    return false;
}

bool ReadParameter(ParameterClient &client, std::uint8_t address, const ParameterInfo &info,
                   std::int32_t &value, UnitFailure *failure)
{
    if (!client.Exchange(info.parameter, address, false))
        return Fail(failure, UnitFailureOf(client.LastExchange(), address,
                                           QString::fromStdString(info.code)));
    value = ParameterOf(info.parameter).field.load(client.DeviceParameters);
    return true;
}

bool ReadDeviceType(ParameterClient &client, std::uint8_t address, int &type, UnitFailure *failure)
{
    const UnitIdentity identity = ReadUnitIdentity(client, address, IdentityParts::Type);
    if (identity.failed)
        return Fail(failure, identity.failure);
    type = identity.deviceType;
    return true;
}

ApplyStep StepOf(const ParameterInfo &info, const QString &fileText, const QString &unitText)
{
    ApplyStep step;
    step.info = info;
    step.fileText = fileText;
    step.unitText = unitText;
    return step;
}

ParameterInfo DeviceTypeInfo()
{
    return *ParameterOfCode(QStringLiteral("DEV"));
}

} // namespace

std::optional<UnitProfile> ReadUnitProfile(ParameterClient &client, std::uint8_t address,
                                           const QString &tool, UnitFailure *failure)
{
    UnitProfile profile;
    profile.tool = tool;
    profile.address = address;
    const UnitIdentity identity = ReadUnitIdentity(client, address, IdentityParts::TypeAndVersion);
    if (identity.failed) {
        Fail(failure, identity.failure);
        return std::nullopt;
    }
    profile.deviceType = identity.deviceType;
    profile.softwareVersion = identity.softwareVersion;
    for (const ParameterInfo &info : ProfileParameters(profile.deviceType)) {
        std::int32_t value = 0;
        if (!ReadParameter(client, address, info, value, failure))
            return std::nullopt;
        profile.parameters.push_back({info, value});
    }
    profile.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return profile;
}

QByteArray ProfileToJson(const UnitProfile &profile)
{
    QJsonObject parameters;
    for (const ProfileValue &entry : profile.parameters) {
        const QString key = QString::fromStdString(entry.info.code);
        if (IsListParameter(entry.info))
            parameters.insert(key, ParameterValueText(entry.info, profile.deviceType, entry.value));
        else
            parameters.insert(key, entry.value);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatName);
    root.insert(QStringLiteral("formatVersion"), FormatVersion);
    root.insert(QStringLiteral("tool"), profile.tool);
    root.insert(QStringLiteral("time"), profile.time);
    root.insert(QStringLiteral("address"), profile.address);
    root.insert(QStringLiteral("deviceType"),
                QString::fromLatin1(DeviceTypeMnemonic(profile.deviceType)));
    root.insert(QStringLiteral("softwareVersion"), profile.softwareVersion);
    root.insert(QStringLiteral("parameters"), parameters);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<UnitProfile> ProfileFromJson(const QByteArray &json, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<UnitProfile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = static_cast<int>(json.left(parseError.offset).count('\n')) + 1;
        return fail(QStringLiteral("line %1: %2").arg(line).arg(parseError.errorString()));
    }
    if (!document.isObject())
        return fail(QStringLiteral("a profile is a JSON object"));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName)
        return fail(QStringLiteral("key \"format\": not \"%1\"").arg(FormatName));
    if (root.value(QStringLiteral("formatVersion")).toInt(-1) != FormatVersion)
        return fail(QStringLiteral("key \"formatVersion\": only %1 is known").arg(FormatVersion));

    UnitProfile profile;
    profile.tool = root.value(QStringLiteral("tool")).toString();
    profile.time = root.value(QStringLiteral("time")).toString();
    profile.softwareVersion = root.value(QStringLiteral("softwareVersion")).toString();
    const QJsonValue address = root.value(QStringLiteral("address"));
    if (!address.isDouble() || address.toDouble() != address.toInt() || address.toInt() < 0 ||
        address.toInt() > 31)
        return fail(QStringLiteral("key \"address\": a whole number 0..31"));
    profile.address = address.toInt();
    const auto type = DeviceTypeOfText(root.value(QStringLiteral("deviceType")).toString());
    if (!type)
        return fail(QStringLiteral("key \"deviceType\": one of M_Sens, M_Incr, M_1Vpp, M_SSI, "
                                   "E_Incr, E_1Vpp, E_SSI"));
    profile.deviceType = *type;

    const QJsonValue parametersValue = root.value(QStringLiteral("parameters"));
    if (!parametersValue.isObject())
        return fail(QStringLiteral("key \"parameters\": an object of CODE: value"));
    const QJsonObject parameters = parametersValue.toObject();
    const std::vector<ParameterInfo> wanted = ProfileParameters(profile.deviceType);
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString key = QStringLiteral("parameters.") + it.key();
        const auto info = ParameterOfCode(it.key());
        if (!info)
            return fail(QStringLiteral("key \"%1\": unknown parameter code").arg(key));
        const bool ofType = std::any_of(wanted.begin(), wanted.end(), [&](const ParameterInfo &w) {
            return w.parameter == info->parameter;
        });
        if (!ofType)
            return fail(QStringLiteral("key \"%1\": %2 has no such parameter")
                            .arg(key, QString::fromLatin1(DeviceTypeMnemonic(profile.deviceType))));
    }
    // In set-all order, whatever the file's order.
    for (const ParameterInfo &info : wanted) {
        const QString code = QString::fromStdString(info.code);
        if (!parameters.contains(code))
            continue; // a partial profile sets what it has
        const QJsonValue value = parameters.value(code);
        QString text;
        if (value.isString())
            text = value.toString();
        else if (value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger()))
            text = QString::number(value.toInteger());
        else
            return fail(QStringLiteral("key \"parameters.%1\": a number or a text").arg(code));
        QString why;
        const auto parsed = ParseParameterValue(info, profile.deviceType, text, &why);
        if (!parsed)
            return fail(QStringLiteral("key \"parameters.%1\": \"%2\" %3").arg(code, text, why));
        profile.parameters.push_back({info, *parsed});
    }
    return profile;
}

std::optional<std::vector<ProfileDifference>> DiffProfile(ParameterClient &client,
                                                          std::uint8_t address,
                                                          const UnitProfile &profile,
                                                          UnitFailure *failure)
{
    std::vector<ProfileDifference> differences;
    int unitType = 0;
    if (!ReadDeviceType(client, address, unitType, failure))
        return std::nullopt;
    const ParameterInfo typeInfo = DeviceTypeInfo();
    if (unitType != profile.deviceType) {
        differences.push_back({typeInfo, ParameterValueText(typeInfo, 0, profile.deviceType),
                               ParameterValueText(typeInfo, 0, unitType)});
        return differences; // the other parameters mean other things under another type
    }
    for (const ProfileValue &entry : profile.parameters) {
        std::int32_t value = 0;
        if (!ReadParameter(client, address, entry.info, value, failure))
            return std::nullopt;
        if (value != entry.value)
            differences.push_back({entry.info,
                                   ParameterValueText(entry.info, unitType, entry.value),
                                   ParameterValueText(entry.info, unitType, value)});
    }
    return differences;
}

bool ApplyReport::Succeeded() const
{
    if (refused)
        return false;
    // A dry run's step that would set something counts as a difference.
    return std::all_of(steps.begin(), steps.end(),
                       [](const ApplyStep &step) { return step.verified; });
}

std::optional<ApplyReport> ApplyProfile(ParameterClient &client, std::uint8_t address,
                                        const UnitProfile &profile, const ApplyOptions &options,
                                        UnitFailure *failure)
{
    ApplyReport report;
    DeviceParameterRecord &record = client.DeviceParameters;
    int unitType = 0;
    if (!ReadDeviceType(client, address, unitType, failure))
        return std::nullopt;
    const ParameterInfo typeInfo = DeviceTypeInfo();
    const int type = profile.deviceType;

    if (unitType != type) {
        if (!options.typeToo) {
            report.refused = true;
            report.refusal = QStringLiteral("the profile is for %1, the unit at address %2 is %3; "
                                            "--type-too sets the type first")
                                 .arg(QString::fromLatin1(DeviceTypeMnemonic(type)))
                                 .arg(address)
                                 .arg(QString::fromLatin1(DeviceTypeMnemonic(unitType)));
            return report;
        }
        ApplyStep step = StepOf(typeInfo, ParameterValueText(typeInfo, 0, type),
                                ParameterValueText(typeInfo, 0, unitType));
        step.fileValue = type;
        if (!options.dryRun) {
            step.sent = true;
            record.Type = type;
            step.setOk = client.DeviceTypeCommand(address, true);
        }
        report.steps.push_back(step);
        if (step.sent && !step.setOk)
            return report; // the parameters would mean other things under the old type
    }

    // What the unit holds now decides what differs.
    for (const ProfileValue &entry : profile.parameters) {
        std::int32_t current = 0;
        if (!ReadParameter(client, address, entry.info, current, failure))
            return std::nullopt;
        ApplyStep step = StepOf(entry.info, ParameterValueText(entry.info, type, entry.value),
                                ParameterValueText(entry.info, type, current));
        step.fileValue = entry.value;
        if (options.all || current != entry.value) {
            if (!options.dryRun) {
                step.sent = true;
                const ParameterEntry &parameter = ParameterOf(entry.info.parameter);
                parameter.field.store(record, entry.value);
                step.setOk = client.Exchange(entry.info.parameter, address, true);
            }
        } else {
            step.verified = true; // equal already
            step.readBackText = step.unitText;
        }
        report.steps.push_back(step);
    }

    // Every set is read back; a set that failed is read back too, to show what the unit has.
    for (ApplyStep &step : report.steps) {
        if (!step.sent)
            continue;
        const std::int32_t wanted = step.fileValue;
        std::int32_t value = 0;
        UnitFailure readFailure;
        if (ReadParameter(client, address, step.info, value, &readFailure)) {
            step.readBackText = ParameterValueText(step.info, type, value);
            step.verified = step.setOk && value == wanted;
        } else {
            step.readBackText = QStringLiteral("(no valid reply)");
        }
    }

    if (options.setAddress && profile.address != address) {
        const ParameterInfo addressInfo = *ParameterOfCode(QStringLiteral("ADR"));
        ApplyStep step =
            StepOf(addressInfo, QString::number(profile.address), QString::number(address));
        if (!options.dryRun) {
            step.sent = true;
            record.Address = static_cast<std::int8_t>(profile.address);
            step.setOk = client.AddressCommand(address, true);
            // From now on the unit answers under its new address.
            const auto newAddress = static_cast<std::uint8_t>(profile.address);
            std::int32_t value = 0;
            UnitFailure readFailure;
            if (step.setOk && ReadParameter(client, newAddress, addressInfo, value, &readFailure)) {
                step.readBackText = QString::number(value);
                step.verified = value == profile.address;
            }
        }
        report.steps.push_back(step);
    }
    return report;
}
