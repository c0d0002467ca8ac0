// px550ctl's commands on one unit's identity, parameters and position: info, get, set,
// position.
#include "cli/unit_commands.h"

#include "cli/interrupt.h"
#include "cli/unit_output.h"

#include "params/device_parameters.h"
#include "service/display_parameters.h"
#include "service/history/history_rows.h"
#include "service/parameter_values.h"
#include "service/shown_position.h"
#include "service/unit_identity.h"
#include "service/verified_set.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Fills `identity` even when the read failed, so callers must look at the returned code before
// they rely on it. The failure's message has been printed by then.
int IdentityOfUnit(CliContext &context, IdentityParts parts, UnitIdentity &identity)
{
    identity = ReadUnitIdentity(context.Client(), context.Address(), parts);
    return identity.failed ? Failed(identity.failure) : Exit::Ok;
}

// `type` is assigned on failure too; PositionCommand counts on having some value to put in the
// change history before it returns the code.
int TypeOfUnit(CliContext &context, int &type)
{
    UnitIdentity identity;
    const int code = IdentityOfUnit(context, IdentityParts::Type, identity);
    type = identity.deviceType;
    return code;
}

// The position as the window shows it, of a unit of `type`: what the text depends on is read
// first.
int ReadShownPosition(CliContext &context, int type, ShownPosition &shown)
{
    // Either of the two reads can fail. Each failure is printed and returned as an exit code, and
    // `shown` is then left as it was.
    UnitFailure failure;
    const auto display = ReadDisplayOfType(context.Client(), context.Address(), type, &failure);
    if (!display)
        return Failed(failure);
    const ParameterReply position = context.Client().ReadPosition(context.Address());
    if (!position)
        return Failed(UnitFailureOf(position.exchange, context.Address(), QStringLiteral("TPOS")));
    // The raw count means nothing to a reader by itself; the display parameters read above decide
    // how it is written.
    shown = ShowPosition(*display, position.value);
    return Exit::Ok;
}

// Relies on the port being open already, as AddUnitCommands registers it with OpenedFirst. The
// type read first is needed again to read the display parameters that fit the unit.
int InfoCommand(CliContext &context)
{
    UnitIdentity identity;
    if (const int code = IdentityOfUnit(context, IdentityParts::TypeAndVersion, identity))
        return code;
    ShownPosition shown;
    if (const int code = ReadShownPosition(context, identity.deviceType, shown))
        return code;
    // A type without a mnemonic gives a null pointer, which fromLatin1 turns into an empty string,
    // so such a type is shown as nothing.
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

// A parameter the unit's type lacks is refused before anything is sent, unless forced.
bool TypeLacksOne(const std::vector<ParameterInfo> &infos, int type, bool force)
{
    // Stops at the first parameter that is lacking, so one message is printed even if several
    // would be refused. With `force` the loop finds nothing to refuse.
    for (const ParameterInfo &info : infos)
        if (!force && !TypeHasParameter(info, type)) {
            PrintError(QStringLiteral("%1: a unit of type %2 has no such parameter; --force sends "
                                      "it all the same")
                           .arg(QString::fromStdString(info.code),
                                QString::fromLatin1(DeviceTypeMnemonic(type))));
            return true;
        }
    return false;
}

// A new bus address is given only where nothing answers yet (unless forced): two units at one
// address answer over each other and one of them is lost to every scan.
bool NewAddressTaken(CliContext &context, std::optional<std::int32_t> newAddress)
{
    // The unit's own address must be let through here: the unit itself would answer there, and
    // setting ADR to the value it already has would be refused as taken.
    if (!newAddress || *newAddress == context.address || context.force)
        return false;
    // Holds a text when something answered and nothing when the address stayed silent, so the text
    // serves as both the test and the start of the message.
    const auto answered = AddressAnswered(context.Client(), static_cast<std::uint8_t>(*newAddress));
    if (answered)
        PrintError(*answered + QStringLiteral("; --force sets ADR all the same"));
    return answered.has_value();
}

// The codes are all looked up before the port is opened, so a mistyped one costs no traffic. The
// type is read next, because it decides which parameters exist and how their values are written.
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
    if (TypeLacksOne(infos, type, context.force))
        return Exit::Usage;
    ParameterClient &client = context.Client();
    // Keyed by code, so a code given twice appears once in the JSON, while the text form prints a
    // line for each time it was given.
    QJsonObject values;
    for (const ParameterInfo &info : infos) {
        // A stop takes effect between two reads. The values read so far are kept: JSON prints the
        // shorter object, and the code is still Exit::Ok.
        if (StopRequested())
            break;
        const ParameterReply reply = client.Read(info.parameter, context.Address());
        // The first failed read ends the command. Text lines already printed stay, but in JSON
        // mode no object is printed, since that happens after the loop.
        if (!reply)
            return Failed(UnitFailureOf(reply.exchange, context.Address(),
                                        QString::fromStdString(info.code)));
        // The JSON value is made from this same text, so the two forms cannot disagree; JsonOf
        // turns it into a number unless the parameter is a list.
        const QString text = ParameterValueText(info, type, reply.value);
        values.insert(QString::fromStdString(info.code), JsonOf(info, text));
        if (!context.json)
            PrintLine(QStringLiteral("%1=%2").arg(QString::fromStdString(info.code), text));
    }
    if (context.json)
        PrintJson(values);
    return Exit::Ok;
}

// One CODE=VALUE word, half understood: the code is resolved, but the value stays text because
// checking it needs the type of the unit, which is not known before the port is open.
struct Assignment
{
    ParameterInfo info;
    QString text;
};

// CODE=VALUE words as parameters and value texts; none after the error is printed.
std::optional<std::vector<Assignment>> ParseAssignments(const std::vector<std::string> &words)
{
    std::vector<Assignment> wanted;
    for (const std::string &assignment : words) {
        const QString text = QString::fromStdString(assignment);
        // Splits at the first equals sign. "PPR=2048" has it at index 3, which gives the code
        // "PPR" and, from index 4 on, the value "2048"; a further sign would belong to the value.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // Covers both a word without the sign (-1) and one without a code before it (0). An empty
        // value, as in "PPR=", passes here and is left to CheckValues.
        if (equals <= 0) {
            PrintError(QStringLiteral("\"%1\": write CODE=VALUE, e.g. PPR=2048").arg(text));
            return std::nullopt;
        }
        const auto info = ParameterOfCode(text.left(equals));
        if (!info) {
            PrintError(QStringLiteral("unknown parameter code \"%1\"").arg(text.left(equals)));
            return std::nullopt;
        }
        wanted.push_back({*info, text.mid(equals + 1)});
    }
    return wanted;
}

// Every value checked for a unit of `type` before anything is sent; none after the error.
std::optional<std::vector<std::int32_t>> CheckValues(const std::vector<Assignment> &wanted,
                                                     int type, bool force)
{
    // Keeps the order and length of `wanted`: NewAddressOf and SetCommand use one index for both
    // vectors, so an entry may not be skipped.
    std::vector<std::int32_t> values;
    for (const Assignment &assignment : wanted) {
        QString why;
        // `force` is handed on to the parser, which fills `why` for the message. One refused value
        // refuses the whole command, so a unit is not left half set because of a typing error.
        const auto value = ParseParameterValue(assignment.info, type, assignment.text, &why, force);
        if (!value) {
            PrintError(
                QStringLiteral("%1=%2: %3")
                    .arg(QString::fromStdString(assignment.info.code), assignment.text, why));
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values;
}

// One parameter's set as px550ctl reports it. status: "set" (echoed), "verified" (read back
// equal), "differs" (read back another value), "failed" (no matching echo; the unit's value is
// read back all the same), "interrupted" (a stop was asked for: the run ends between two
// parameters, never inside one).
struct SetOutcome
{
    // These words go into the JSON as they are and are also compared in the methods below and in
    // HistoryOutcomeOf, so a changed word must be changed in each of those places.
    QString status;
    std::optional<QString> unitText; // what the unit holds, when read back
    bool readBackFailed = false;

    // Decides whether the command ends with Exit::Differences. A set that was echoed but whose
    // read-back failed counts too, although its status is still "set".
    bool Differs() const
    {
        return status == QLatin1String("failed") || status == QLatin1String("differs") ||
               status == QLatin1String("interrupted") || readBackFailed;
    }
    // The order of the tests matters. "failed" comes before readBackFailed because both can be
    // true at once, and the text must then not begin with "set".
    QString Text() const
    {
        if (status == QLatin1String("interrupted"))
            return QStringLiteral("NOT set (interrupted)");
        if (status == QLatin1String("failed"))
            return unitText ? QStringLiteral("FAILED, unit has %1").arg(*unitText)
                            : QStringLiteral("FAILED, and no valid reply to the read-back");
        if (readBackFailed)
            return QStringLiteral("set, read-back FAILED");
        if (status == QLatin1String("verified"))
            return QStringLiteral("ok, verified");
        // The text is there to be dereferenced: SetOne gives the status "differs" only when it has
        // a unit text.
        if (status == QLatin1String("differs"))
            return QStringLiteral("read back %1").arg(*unitText);
        return QStringLiteral("ok");
    }
};

// The address is the one parameter with special handling: it is checked for being free, sent last,
// and read back at its new place.
bool IsAddress(const ParameterInfo &info)
{
    return info.parameter == Parameter::Address;
}

// The value of the address among `wanted`, if it is set.
std::optional<std::int32_t> NewAddressOf(const std::vector<Assignment> &wanted,
                                         const std::vector<std::int32_t> &values)
{
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (IsAddress(wanted[i].info))
            return values[i];
    return std::nullopt;
}

SetOutcome SetOne(CliContext &context, CliHistory &history, const UnitIdentity &unit,
                  const ParameterInfo &info, std::int32_t value, bool verify)
{
    const int type = unit.deviceType;
    SetOutcome outcome;
    if (StopRequested()) {
        outcome.status = QStringLiteral("interrupted");
        return outcome;
    }
    // What the unit held before, for the change history.
    const ParameterReply before = context.Client().Read(info.parameter, context.Address());
    // A new address is read back where the unit now answers.
    const auto movesTo = IsAddress(info)
                             ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(value))
                             : std::nullopt;
    const VerifiedSet result =
        SetAndVerify(context.Client(), info.parameter, context.Address(), value,
                     verify ? ReadBack::Always : ReadBack::AfterFailure, movesTo);
    if (const auto holds = result.Holds())
        outcome.unitText = ParameterValueText(info, type, *holds);
    outcome.readBackFailed = result.readBackAsked && !result.readBack.ok;
    if (!result.set.ok)
        outcome.status = QStringLiteral("failed");
    else if (!verify || !outcome.unitText)
        outcome.status = QStringLiteral("set");
    else
        outcome.status = result.verified ? QStringLiteral("verified") : QStringLiteral("differs");
    history.Record(ParameterSetRow(history.NewEntry(context, type, unit.softwareVersion), info,
                                   type, before ? std::optional(before.value) : std::nullopt, value,
                                   result));
    return outcome;
}

// A row of gates comes before the first set: the words, the history, the port, the type, the
// parameters it has, the values and the new address. Each one returns with nothing set, so later
// steps may rely on the earlier ones.
int SetCommand(CliContext &context, CliHistory &history,
               const std::vector<std::string> &assignments, bool verify)
{
    const auto wanted = ParseAssignments(assignments);
    if (!wanted)
        return Exit::Usage;
    // Started before the port is opened, so that a history that cannot be started stops the
    // command while the unit is still untouched.
    if (const int code = history.Start())
        return code;
    if (const int code = context.Open())
        return code;
    UnitIdentity unit;
    if (const int code = IdentityOfUnit(context, IdentityParts::Type, unit))
        return code;
    const int type = unit.deviceType;
    std::vector<ParameterInfo> infos;
    for (const Assignment &assignment : *wanted)
        infos.push_back(assignment.info);
    if (TypeLacksOne(infos, type, context.force))
        return Exit::Usage;
    const auto values = CheckValues(*wanted, type, context.force);
    if (!values)
        return Exit::Usage;
    // This one asks on the line, so it comes after the checks that need no further traffic. For a
    // unit at 3, ADR=7 first looks whether anything answers at 7.
    if (NewAddressTaken(context, NewAddressOf(*wanted, *values)))
        return Exit::Differences;
    // Asked only once the sets will go: the change history keeps what the unit was.
    if (const VersionReply version = context.Client().ReadSoftwareVersion(context.Address()))
        unit.softwareVersion = QString::fromStdString(version.value);
    int exitCode = Exit::Ok;
    QJsonArray results;
    // The address goes last: from then on the unit answers under its new address.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < wanted->size(); ++i)
        order.push_back(i);
    // Only the address moves; the others keep the order in which they were typed. ADR=7 PPR=2048
    // DIR=Down starts as 0, 1, 2 and is sent as 1, 2, 0. Sent first, ADR would leave the other two
    // going to an address the unit has left.
    std::stable_partition(order.begin(), order.end(),
                          [&wanted](std::size_t i) { return !IsAddress((*wanted)[i].info); });
    for (const std::size_t i : order) {
        const ParameterInfo &info = (*wanted)[i].info;
        const QString code = QString::fromStdString(info.code);
        // Built from the checked number rather than the typed word, so it has the same form as the
        // unit's own value beside it.
        const QString valueText = ParameterValueText(info, type, (*values)[i]);
        // A failure does not end the loop: the remaining parameters are still tried, and after a
        // stop each of them is reported as interrupted. One bad outcome is enough to fix the exit
        // code.
        const SetOutcome outcome = SetOne(context, history, unit, info, (*values)[i], verify);
        if (outcome.Differs())
            exitCode = Exit::Differences;
        if (context.json) {
            QJsonObject result{{QStringLiteral("code"), code},
                               {QStringLiteral("value"), JsonOf(info, valueText)},
                               {QStringLiteral("status"), outcome.status}};
            // Null when the unit's value is not known, so the key is present in each result.
            // Results stand in the order sent, with the address last.
            result.insert(QStringLiteral("unit"),
                          outcome.unitText ? JsonOf(info, *outcome.unitText) : QJsonValue());
            results.append(result);
        } else {
            PrintLine(QStringLiteral("%1=%2  %3").arg(code, valueText, outcome.Text()));
        }
    }
    if (context.json)
        PrintJson(results);
    return exitCode;
}

int PositionCommand(CliContext &context, CliHistory &history, bool reset)
{
    std::optional<ParameterReply> resetReply;
    if (reset) {
        if (const int code = history.Start())
            return code;
        resetReply = context.Client().ResetPosition(context.Address());
    }
    int type = 0;
    const int identityCode = TypeOfUnit(context, type);
    if (resetReply)
        history.Record(PositionResetRow(history.NewEntry(context, type, {}), *resetReply));
    if (identityCode)
        return identityCode;
    ShownPosition shown;
    if (const int code = ReadShownPosition(context, type, shown))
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

void AddUnitCommands(CLI::App &cli, CliContext &context, ChosenCommand &chosen, CliHistory &history)
{
    // One object shared by the commands; each callback that needs it holds its own pointer, so it
    // outlives this function and is filled by the time the chosen command runs.
    const auto line = std::make_shared<UnitCommandLine>();
    CLI::App *info =
        cli.add_subcommand("info", "device type, software version and position count of the unit");
    ChooseOnParse(*info, chosen,
                  {[&context] { return InfoCommand(context); }, ChosenCommand::Port::OpenedFirst});

    CLI::App *get = cli.add_subcommand("get", "read parameters by code: PPR DIR 360 ...");
    get->add_option("CODE", line->codes, "parameter codes (any case)")->required();
    // Both get and set store this flag in the context rather than in `line`, which is where the
    // commands look for it.
    get->add_flag("--force", context.force,
                  "ask for a parameter the unit's type lacks all the same");
    // Not registered with OpenedFirst, unlike info: GetCommand opens the port itself once the
    // codes are known to be good. SetCommand does the same after its words and the history.
    ChooseOnParse(*get, chosen, {[&context, line] { return GetCommand(context, line->codes); }});

    CLI::App *set = cli.add_subcommand("set", "set parameters: PPR=2048 DIR=Down UNI=Inch ...");
    set->add_option("CODE=VALUE", line->assignments, "numbers, list texts or their codes")
        ->required();
    set->add_flag("--verify", line->verify, "read each value back after its set");
    set->add_flag("--force", context.force,
                  std::string(ForceHelp) +
                      "; a parameter the unit's type lacks; ADR where another unit answers");
    ChooseOnParse(*set, chosen, {[&context, &history, line] {
        return SetCommand(context, history, line->assignments, line->verify);
    }});

    // Opened first, as there are no words to check beforehand.
    CLI::App *position = cli.add_subcommand("position", "read the position count");
    position->add_flag("--reset", line->reset, "reset the position first");
    ChooseOnParse(
        *position, chosen,
        {[&context, &history, line] { return PositionCommand(context, history, line->reset); },
         ChosenCommand::Port::OpenedFirst});
}
