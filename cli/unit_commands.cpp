// px550ctl's commands on one unit's identity, parameters and position: info, get, set,
// position.
#include "cli/unit_commands.h"

#include "cli/interrupt.h"
#include "cli/unit_output.h"

#include "params/device_parameters.h"
#include "service/display_parameters.h"
#include "service/parameter_values.h"
#include "service/shown_position.h"
#include "service/unit_identity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <optional>

namespace {

int IdentityOfUnit(CliContext &context, IdentityParts parts, UnitIdentity &identity)
{
    identity = ReadUnitIdentity(context.Client(), context.Address(), parts);
    return identity.failed ? Failed(identity.failure) : Exit::Ok;
}

int TypeOfUnit(CliContext &context, int &type)
{
    UnitIdentity identity;
    const int code = IdentityOfUnit(context, IdentityParts::Type, identity);
    type = identity.deviceType;
    return code;
}

// The position as the window shows it, of a unit whose type the record holds: what the text
// depends on is read first.
int ReadShownPosition(CliContext &context, ShownPosition &shown)
{
    ParameterClient &client = context.Client();
    if (const QString failed = ReadDisplayParameters(client, context.Address()); !failed.isEmpty())
        return Failed(UnitFailureOf(client.LastExchange(), context.Address(), failed));
    if (!client.ReadPosition(context.Address()))
        return Failed(
            UnitFailureOf(client.LastExchange(), context.Address(), QStringLiteral("TPOS")));
    shown = ShowPosition(client.DeviceParameters, client.DeviceParameters.Position);
    return Exit::Ok;
}

int InfoCommand(CliContext &context)
{
    UnitIdentity identity;
    if (const int code = IdentityOfUnit(context, IdentityParts::TypeAndVersion, identity))
        return code;
    ShownPosition shown;
    if (const int code = ReadShownPosition(context, shown))
        return code;
    const QString type = QString::fromLatin1(DeviceTypeMnemonic(identity.deviceType));
    if (context.json) {
        QJsonObject info = ShownPositionJson(shown);
        info.insert(QStringLiteral("address"), context.address);
        info.insert(QStringLiteral("deviceType"), type);
        info.insert(QStringLiteral("softwareVersion"), identity.softwareVersion);
        PrintJson(info);
    } else {
        PrintLine(QStringLiteral("address %1: %2, %3, position %4")
                      .arg(context.address)
                      .arg(type, identity.softwareVersion, ShownPositionText(shown)));
    }
    return Exit::Ok;
}

int GetCommand(CliContext &context, const std::vector<std::string> &codes)
{
    std::vector<ParameterInfo> infos;
    for (const std::string &code : codes) {
        const auto info = ParameterOfCode(QString::fromStdString(code));
        if (!info) {
            PrintError(
                QStringLiteral("unknown parameter code \"%1\"").arg(QString::fromStdString(code)));
            return Exit::Usage;
        }
        infos.push_back(*info);
    }
    if (const int code = context.Open())
        return code;
    int type = 0;
    if (const int code = TypeOfUnit(context, type))
        return code;
    ParameterClient &client = context.Client();
    QJsonObject values;
    for (const ParameterInfo &info : infos) {
        if (StopRequested())
            break;
        if (!client.Exchange(info.parameter, context.Address(), false))
            return Failed(UnitFailureOf(client.LastExchange(), context.Address(),
                                        QString::fromStdString(info.code)));
        const std::int32_t value = ParameterOf(info.parameter).field.load(client.DeviceParameters);
        const QString text = ParameterValueText(info, type, value);
        values.insert(QString::fromStdString(info.code), JsonOf(info, text));
        if (!context.json)
            PrintLine(QStringLiteral("%1=%2").arg(QString::fromStdString(info.code), text));
    }
    if (context.json)
        PrintJson(values);
    return Exit::Ok;
}

int SetCommand(CliContext &context, const std::vector<std::string> &assignments, bool verify)
{
    struct Assignment
    {
        ParameterInfo info;
        QString text;
    };
    std::vector<Assignment> wanted;
    for (const std::string &assignment : assignments) {
        const QString text = QString::fromStdString(assignment);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            PrintError(QStringLiteral("\"%1\": write CODE=VALUE, e.g. PPR=2048").arg(text));
            return Exit::Usage;
        }
        const auto info = ParameterOfCode(text.left(equals));
        if (!info) {
            PrintError(QStringLiteral("unknown parameter code \"%1\"").arg(text.left(equals)));
            return Exit::Usage;
        }
        wanted.push_back({*info, text.mid(equals + 1)});
    }
    if (const int code = context.Open())
        return code;
    int type = 0;
    if (const int code = TypeOfUnit(context, type))
        return code;
    // Every value is checked before anything is sent.
    std::vector<std::int32_t> values;
    for (const Assignment &assignment : wanted) {
        QString why;
        const auto value =
            ParseParameterValue(assignment.info, type, assignment.text, &why, context.force);
        if (!value) {
            PrintError(
                QStringLiteral("%1=%2: %3")
                    .arg(QString::fromStdString(assignment.info.code), assignment.text, why));
            return Exit::Usage;
        }
        values.push_back(*value);
    }
    ParameterClient &client = context.Client();
    // The unit's value as text; none without a valid reply.
    const auto readBack = [&](const ParameterInfo &info) -> std::optional<QString> {
        if (!client.Exchange(info.parameter, context.Address(), false))
            return std::nullopt;
        return ParameterValueText(info, type,
                                  ParameterOf(info.parameter).field.load(client.DeviceParameters));
    };
    int exitCode = Exit::Ok;
    QJsonArray results;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const ParameterInfo &info = wanted[i].info;
        const QString code = QString::fromStdString(info.code);
        const QString valueText = ParameterValueText(info, type, values[i]);
        ParameterOf(info.parameter).field.store(client.DeviceParameters, values[i]);
        // status: "set" (echoed), "verified" (read back equal), "differs" (read back another
        // value), "failed" (no matching echo; the unit's value is read back all the same),
        // "interrupted" (a stop was asked for: the run ends between two parameters, never inside
        // one).
        QString status;
        std::optional<QString> unitText;
        bool readBackFailed = false;
        if (StopRequested()) {
            status = QStringLiteral("interrupted");
        } else if (!client.Exchange(info.parameter, context.Address(), true)) {
            status = QStringLiteral("failed");
            unitText = readBack(info);
            readBackFailed = !unitText;
        } else if (verify) {
            unitText = readBack(info);
            readBackFailed = !unitText;
            status = !unitText                ? QStringLiteral("set")
                     : *unitText == valueText ? QStringLiteral("verified")
                                              : QStringLiteral("differs");
        } else {
            status = QStringLiteral("set");
        }
        if (status == QLatin1String("failed") || status == QLatin1String("differs") ||
            status == QLatin1String("interrupted") || readBackFailed)
            exitCode = Exit::Differences;
        if (context.json) {
            QJsonObject result{{QStringLiteral("code"), code},
                               {QStringLiteral("value"), JsonOf(info, valueText)},
                               {QStringLiteral("status"), status}};
            result.insert(QStringLiteral("unit"),
                          unitText ? JsonOf(info, *unitText) : QJsonValue());
            results.append(result);
            continue;
        }
        QString outcome;
        if (status == QLatin1String("interrupted"))
            outcome = QStringLiteral("NOT set (interrupted)");
        else if (status == QLatin1String("failed"))
            outcome = unitText ? QStringLiteral("FAILED, unit has %1").arg(*unitText)
                               : QStringLiteral("FAILED, and no valid reply to the read-back");
        else if (readBackFailed)
            outcome = QStringLiteral("set, read-back FAILED");
        else if (status == QLatin1String("verified"))
            outcome = QStringLiteral("ok, verified");
        else if (status == QLatin1String("differs"))
            outcome = QStringLiteral("read back %1").arg(*unitText);
        else
            outcome = QStringLiteral("ok");
        PrintLine(QStringLiteral("%1=%2  %3").arg(code, valueText, outcome));
    }
    if (context.json)
        PrintJson(results);
    return exitCode;
}

int PositionCommand(CliContext &context, bool reset)
{
    if (reset)
        context.Client().ResetPosition(context.Address());
    int type = 0;
    if (const int code = TypeOfUnit(context, type))
        return code;
    ShownPosition shown;
    if (const int code = ReadShownPosition(context, shown))
        return code;
    if (context.json) {
        QJsonObject position = ShownPositionJson(shown);
        position.insert(QStringLiteral("address"), context.address);
        PrintJson(position);
    } else {
        PrintLine(ShownPositionText(shown));
    }
    return Exit::Ok;
}

// The options of the family's commands, kept until the chosen one runs.
struct UnitCommandLine
{
    std::vector<std::string> codes;       // get
    std::vector<std::string> assignments; // set
    bool verify = false;                  // set
    bool reset = false;                   // position
};

} // namespace

void AddUnitCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    const auto line = std::make_shared<UnitCommandLine>();
    CLI::App *info =
        cli.add_subcommand("info", "device type, software version and position count of the unit");
    ChooseOnParse(*info, chosen,
                  {[&context] { return InfoCommand(context); }, ChosenCommand::Port::OpenedFirst});

    CLI::App *get = cli.add_subcommand("get", "read parameters by code: PPR DIR 360 ...");
    get->add_option("CODE", line->codes, "parameter codes (any case)")->required();
    ChooseOnParse(*get, chosen, {[&context, line] { return GetCommand(context, line->codes); }});

    CLI::App *set = cli.add_subcommand("set", "set parameters: PPR=2048 DIR=Down UNI=Inch ...");
    set->add_option("CODE=VALUE", line->assignments, "numbers, list texts or their codes")
        ->required();
    set->add_flag("--verify", line->verify, "read each value back after its set");
    set->add_flag("--force", context.force, ForceHelp);
    ChooseOnParse(*set, chosen, {[&context, line] {
        return SetCommand(context, line->assignments, line->verify);
    }});

    CLI::App *position = cli.add_subcommand("position", "read the position count");
    position->add_flag("--reset", line->reset, "reset the position first");
    ChooseOnParse(*position, chosen,
                  {[&context, line] { return PositionCommand(context, line->reset); },
                   ChosenCommand::Port::OpenedFirst});
}
