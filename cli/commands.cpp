/*
 * Carries out the commands of px550ctl and returns their exit codes, printing results as text or
 * as JSON. Commands that take codes, values or a profile check these first and then open the port
 * themselves; the other commands that talk to a unit expect the connection to be open already.
 * Most read the unit's type early, because the text of a value depends on it. Failed exchanges go
 * through Failed(), which prints the reason and picks the code. StopRequested() is the shared stop
 * flag, polled between steps or handed by address to the longer jobs.
 */
#include "cli/commands.h"

#include "cli/interrupt.h"

#include "files/whole_file.h"
#include "params/device_parameters.h"
#include "service/bus_scan.h"
#include "service/display_parameters.h"
#include "service/parameter_values.h"
#include "service/shown_position.h"
#include "service/stream_recorder.h"
#include "service/unit_identity.h"
#include "service/unit_profile.h"
#include "service/verified_set.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>

namespace {

// Damage is tested first, so a failure marked both damaged and unanswered ends with 7, not 4. What
// is neither of the two ends with 1.
int Failed(const UnitFailure &failure)
{
    PrintError(failure.message);
    if (failure.damaged)
        return Exit::DamagedReply;
    return failure.noReply ? Exit::NoReply : Exit::Differences;
}

QString Tool()
{
    return QStringLiteral("px550ctl ") + QCoreApplication::applicationVersion();
}

// `exitCode` is written on failure alone, so the caller must have set it beforehand. `force` goes
// to the reader because the profile's values are checked while it is read.
std::optional<UnitProfile> LoadProfile(const std::string &path, bool force, int &exitCode)
{
    QString error;
    auto profile = ReadProfileFile(QString::fromStdString(path), &error, force);
    if (!profile) {
        PrintError(error);
        exitCode = Exit::Usage;
    }
    return profile;
}

// The whole file is read and checked before the port opens: a bad profile sends nothing.
std::optional<UnitProfile> LoadProfileThenOpen(CliContext &context, const std::string &path,
                                               int &exitCode)
{
    auto profile = LoadProfile(path, context.force, exitCode);
    // The port is opened inside the condition, after the profile proved good. An empty result
    // therefore means either a bad profile or a failed opening, and `exitCode` tells which; the
    // message has been printed by then.
    if (profile && (exitCode = context.Open()) != Exit::Ok)
        return std::nullopt;
    return profile;
}

// A parameter's value as JSON: a number as a number, a list entry as its text; none (null) for
// a text that is no value ("(no valid reply)").
QJsonValue JsonOf(const ParameterInfo &info, const QString &text)
{
    if (IsListParameter(info))
        return text;
    // toLongLong gives 0 for text that is no number, so without `ok` a missing value would appear
    // as a real 0.
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? QJsonValue(number) : QJsonValue();
}

// The failure is printed here, so callers just return the code. They test it with a plain `if`,
// which relies on Exit::Ok being 0.
int IdentityOfUnit(CliContext &context, IdentityParts parts, UnitIdentity &identity)
{
    identity = ReadUnitIdentity(context.Client(), context.Address(), parts);
    return identity.failed ? Failed(identity.failure) : Exit::Ok;
}

int TypeOfUnit(CliContext &context, int &type)
{
    // Asks for the type alone, without the software version, for commands that need it just to
    // interpret values. `type` is written on failure too, so the code must be checked before it is
    // used.
    UnitIdentity identity;
    const int code = IdentityOfUnit(context, IdentityParts::Type, identity);
    type = identity.deviceType;
    return code;
}

// The position as the window shows it, of a unit of `type`: what the text depends on is read
// first.
int ReadShownPosition(CliContext &context, int type, ShownPosition &shown)
{
    ParameterClient &client = context.Client();
    UnitDisplay known;
    known.type = type;
    const DisplayReading reading = ReadDisplayParameters(client, context.Address(), known);
    // The failing parameter is named by the reading itself, as several are read in one call.
    if (!reading.display)
        return Failed(UnitFailureOf(reading.exchange, context.Address(), reading.failedCode));
    const ParameterReply position = client.ReadPosition(context.Address());
    // The position has its own read call and no ParameterInfo here, so its code is given by hand
    // for the message.
    if (!position)
        return Failed(UnitFailureOf(position.exchange, context.Address(), QStringLiteral("TPOS")));
    shown = ShowPosition(*reading.display, position.value);
    return Exit::Ok;
}

} // namespace

int PortsCommand(CliContext &context)
{
    // The text output below is made from these same objects, so both formats show the same data.
    // This command uses the driver alone and never touches `connection`, which may be null.
    QJsonArray ports;
    for (const PortDescription &info : context.driver.DescribePorts()) {
        QJsonObject port;
        port.insert(QStringLiteral("path"), QString::fromStdString(info.name));
        port.insert(QStringLiteral("description"), QString::fromStdString(info.description));
        port.insert(QStringLiteral("manufacturer"), QString::fromStdString(info.manufacturer));
        port.insert(QStringLiteral("vendorId"), QString::fromStdString(info.vendorId));
        port.insert(QStringLiteral("productId"), QString::fromStdString(info.productId));
        port.insert(QStringLiteral("serialNumber"), QString::fromStdString(info.serialNumber));
        ports.append(port);
    }
    if (context.json) {
        PrintJson(ports);
        return Exit::Ok;
    }
    // An empty list is not an error: text says so in a line, JSON prints an empty array, and both
    // return Ok.
    if (ports.isEmpty())
        PrintLine(QStringLiteral("no serial ports found"));
    for (const QJsonValue &value : ports) {
        const QJsonObject port = value.toObject();
        const auto field = [&port](const char *key) {
            return port.value(QLatin1String(key)).toString();
        };
        QString line = field("path");
        if (!field("description").isEmpty())
            line += QStringLiteral("  ") + field("description");
        // The vendor's number decides for the pair; the product's number is never shown alone.
        if (!field("vendorId").isEmpty())
            line += QStringLiteral("  [%1:%2]").arg(field("vendorId"), field("productId"));
        if (!field("serialNumber").isEmpty())
            line += QStringLiteral("  serial ") + field("serialNumber");
        PrintLine(line);
    }
    return Exit::Ok;
}

int ScanCommand(CliContext &context, int from, int to, bool thorough)
{
    ScanOptions options;
    options.from = from;
    options.to = to;
    options.thorough = thorough;
    // The scan gets the flag's address rather than its value, so a signal that arrives while it
    // runs can be seen.
    options.cancel = &StopRequested();
    // The addresses looked at so far; the confirmations of the units heard come after them.
    const int addresses = to - from + 1;
    int asked = 0;
    // `done` can run past the address count once units are being confirmed, so it is capped. For 0
    // to 15 a `done` of 18 gives 16, and the stop message below names address 15, not 17.
    options.progress = [&asked, addresses](int done, int) { asked = std::min(done, addresses); };
    const std::vector<ScanHit> hits = ScanBus(context.Client(), options);
    // Taken once after the scan, so that a signal arriving during the printing cannot make the
    // lines below contradict each other.
    const bool interrupted = StopRequested();
    if (context.json) {
        QJsonArray units;
        for (const ScanHit &hit : hits) {
            QJsonObject unit;
            unit.insert(QStringLiteral("address"), hit.address);
            const char *type = DeviceTypeMnemonic(hit.deviceType);
            // A type without a mnemonic becomes an empty string in JSON and "?" in the text.
            unit.insert(QStringLiteral("deviceType"), type ? QString::fromLatin1(type) : QString());
            unit.insert(QStringLiteral("softwareVersion"), hit.softwareVersion);
            unit.insert(QStringLiteral("responseMs"), hit.responseMs);
            units.append(unit);
        }
        PrintJson(units);
    } else {
        for (const ScanHit &hit : hits) {
            const char *type = DeviceTypeMnemonic(hit.deviceType);
            // Addresses are padded with zeros to two digits, so 5 prints as 05. A negative width
            // aligns to the left, which keeps the columns straight for short names and versions.
            PrintLine(
                QStringLiteral("%1  %2  %3  %4 ms")
                    .arg(hit.address, 2, 10, QLatin1Char('0'))
                    .arg(type ? QString::fromLatin1(type) : QStringLiteral("?"), -6)
                    .arg(hit.softwareVersion.isEmpty() ? QStringLiteral("?") : hit.softwareVersion,
                         -7)
                    .arg(hit.responseMs));
        }
        // A scan cut short cannot say that nobody answered in the whole range.
        if (hits.empty() && !interrupted)
            PrintLine(QStringLiteral("no unit answered at %1..%2").arg(from).arg(to));
    }
    // The list holds only the units confirmed so far; say where it stopped.
    if (interrupted)
        PrintError(
            asked == 0
                ? QStringLiteral("interrupted before address %1").arg(from, 2, 10, QLatin1Char('0'))
                : QStringLiteral("interrupted after address %1")
                      .arg(from + asked - 1, 2, 10, QLatin1Char('0')));
    // Ok even after a stop, as FinalExitCode() puts the signal's code in its place.
    return Exit::Ok;
}

int InfoCommand(CliContext &context)
{
    UnitIdentity identity;
    // Both readings finish before anything is printed, so a unit that falls silent halfway leaves
    // an error and no partial result. The type found here is passed on to the position reading.
    if (const int code = IdentityOfUnit(context, IdentityParts::TypeAndVersion, identity))
        return code;
    ShownPosition shown;
    if (const int code = ReadShownPosition(context, identity.deviceType, shown))
        return code;
    const QString type = QString::fromLatin1(DeviceTypeMnemonic(identity.deviceType));
    if (context.json) {
        // The position's own fields form the base, and the identity is added to the same flat
        // object.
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
    // All codes are looked up before the port opens, so a typing error in the last one still means
    // that nothing is sent.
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
    // A QJsonObject is sorted by key and holds each key once. The JSON therefore does not follow
    // the order of the arguments and a repeated code appears once, while the text prints a line
    // per argument.
    QJsonObject values;
    for (const ParameterInfo &info : infos) {
        // A stop ends the loop but not the output: the values read so far are still printed as
        // complete JSON.
        if (StopRequested())
            break;
        const ParameterReply reply = client.Read(info.parameter, context.Address());
        // A failure returns at once. Text lines printed before it remain; in JSON mode nothing has
        // been printed yet.
        if (!reply)
            return Failed(UnitFailureOf(reply.exchange, context.Address(),
                                        QString::fromStdString(info.code)));
        const QString text = ParameterValueText(info, type, reply.value);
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
    // Works in three passes: split the arguments and look up the codes, open the port and check
    // the values against the unit's type, then send. An error in the first two returns before any
    // value is set.
    std::vector<Assignment> wanted;
    for (const std::string &assignment : assignments) {
        const QString text = QString::fromStdString(assignment);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // This catches both a missing "=" (-1) and an empty code as in "=5" (0). The value is all
        // that follows the first "=", and "PPR=" passes on an empty text for the parser to judge.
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
    // A bad third value also keeps the first two from being sent, so a usage error never leaves
    // the unit half changed.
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
    int exitCode = Exit::Ok;
    QJsonArray results;
    // values[i] belongs to wanted[i]: the loop above either added one value per assignment or
    // returned.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const ParameterInfo &info = wanted[i].info;
        const QString code = QString::fromStdString(info.code);
        // Formatted from the parsed number, so the output shows the value as it was understood,
        // not as it was typed.
        const QString valueText = ParameterValueText(info, type, values[i]);
        // status: "set" (echoed), "verified" (read back equal), "differs" (read back another
        // value), "failed" (no matching echo; the unit's value is read back all the same),
        // "interrupted" (a stop was asked for: the run ends between two parameters, never inside
        // one).
        QString status;
        std::optional<QString> unitText;
        bool readBackFailed = false;
        // A stop does not leave the loop. The remaining parameters pass through here unsent, so
        // that the output accounts for them as well.
        if (StopRequested()) {
            status = QStringLiteral("interrupted");
        } else {
            // Without --verify the unit is read back after a failed set alone, which saves an
            // exchange per parameter in the normal case.
            const VerifiedSet result =
                SetAndVerify(client, info.parameter, context.Address(), values[i],
                             verify ? ReadBack::Always : ReadBack::AfterFailure);
            if (const auto holds = result.Holds())
                unitText = ParameterValueText(info, type, *holds);
            // Kept apart from the status, because a set can be echoed properly and its read-back
            // still fail. The status is then "set", but the exit code becomes 1.
            readBackFailed = result.readBackAsked && !result.readBack.ok;
            if (!result.set.ok)
                status = QStringLiteral("failed");
            else if (!verify || !unitText)
                status = QStringLiteral("set");
            else
                status = result.verified ? QStringLiteral("verified") : QStringLiteral("differs");
        }
        // One bad result marks the whole run. The code is never set back to Ok, and the parameters
        // that follow are still tried.
        if (status == QLatin1String("failed") || status == QLatin1String("differs") ||
            status == QLatin1String("interrupted") || readBackFailed)
            exitCode = Exit::Differences;
        if (context.json) {
            QJsonObject result{{QStringLiteral("code"), code},
                               {QStringLiteral("value"), JsonOf(info, valueText)},
                               {QStringLiteral("status"), status}};
            // Null says that the unit's value is not known, for instance because it was not read
            // back.
            result.insert(QStringLiteral("unit"),
                          unitText ? JsonOf(info, *unitText) : QJsonValue());
            results.append(result);
            continue;
        }
        // The failed read-back is tested ahead of the plain cases, or it would print as "ok".
        // "differs" may dereference `unitText`, since that status is given just when the text
        // exists.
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
    // The reset goes out before the readings, so that the position is read after it and not
    // before.
    if (reset)
        context.Client().ResetPosition(context.Address());
    int type = 0;
    if (const int code = TypeOfUnit(context, type))
        return code;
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

int BackupCommand(CliContext &context, const std::string &outPath)
{
    UnitFailure failure;
    const auto profile = ReadUnitProfile(context.Client(), context.Address(), Tool(), &failure);
    if (!profile)
        return Failed(failure);
    // Tested between reading and writing: a stop during the reading leaves an existing backup as
    // it was.
    if (StopRequested()) {
        PrintError(QStringLiteral("nothing saved"));
        return Exit::Ok; // the run's code says it was interrupted
    }
    const QByteArray json = ProfileToJson(*profile);
    // No path and "-" both mean standard output. This returns before the summary line, which would
    // otherwise end up in the middle of the JSON.
    if (outPath.empty() || outPath == "-") {
        WriteStdout(json); // a failure decides the run's exit code
        return Exit::Ok;
    }
    // Written whole or not at all: an old backup survives a failed write.
    const QString path = QString::fromStdString(outPath);
    QString error;
    if (!SaveWholeFile(path, json, &error)) {
        PrintError(error + QStringLiteral(" (nothing saved)"));
        return Exit::Write;
    }
    if (!context.json)
        PrintLine(QStringLiteral("%1 parameters of %2 at address %3 saved to %4")
                      .arg(profile->parameters.size())
                      .arg(QString::fromLatin1(DeviceTypeMnemonic(profile->deviceType)))
                      .arg(context.address)
                      .arg(path));
    return Exit::Ok;
}

int DiffCommand(CliContext &context, const std::string &profilePath)
{
    int exitCode = Exit::Ok;
    // Ok is set above because the loader leaves `exitCode` alone until something fails or the port
    // is opened.
    const auto profile = LoadProfileThenOpen(context, profilePath, exitCode);
    if (!profile)
        return exitCode;
    UnitFailure failure;
    const auto differences = DiffProfile(context.Client(), context.Address(), *profile, &failure);
    if (!differences)
        return Failed(failure);
    QJsonArray list;
    for (const ProfileDifference &difference : *differences) {
        const QString code = QString::fromStdString(difference.info.code);
        if (context.json) {
            QJsonObject entry;
            entry.insert(QStringLiteral("code"), code);
            entry.insert(QStringLiteral("file"), JsonOf(difference.info, difference.fileText));
            entry.insert(QStringLiteral("unit"), JsonOf(difference.info, difference.unitText));
            list.append(entry);
        } else {
            PrintLine(QStringLiteral("%1: file %2, unit %3")
                          .arg(code, difference.fileText, difference.unitText));
        }
    }
    if (context.json)
        PrintJson(list);
    // A difference gives 1, as the diff tool does, so a script can test the code without reading
    // the output. Without differences the text output is empty and JSON prints an empty array.
    return differences->empty() ? Exit::Ok : Exit::Differences;
}

namespace {
// "unchanged", "would set" (a dry run), "verified", "differs" (set, read back another value),
// "failed" (the set's echo did not match), "interrupted" (a stop came before it was reached).
QString ApplyStatus(const ApplyStep &step)
{
    // The order of the tests matters: a step that was not reached was not sent either, and would
    // otherwise pass for "would set".
    if (!step.reached)
        return QStringLiteral("interrupted");
    // Verified without being sent means that the unit already held the file's value.
    if (!step.sent)
        return step.verified ? QStringLiteral("unchanged") : QStringLiteral("would set");
    if (!step.setOk)
        return QStringLiteral("failed");
    return step.verified ? QStringLiteral("verified") : QStringLiteral("differs");
}
} // namespace

int ApplyCommand(CliContext &context, const std::string &profilePath, const ApplyOptions &options)
{
    int exitCode = Exit::Ok;
    const auto profile = LoadProfileThenOpen(context, profilePath, exitCode);
    if (!profile)
        return exitCode;
    UnitFailure failure;
    // The caller's options are const, so the run's --force and the stop flag are added to a copy.
    ApplyOptions withStops = options;
    withStops.force = context.force;
    withStops.cancel = &StopRequested();
    const auto report =
        ApplyProfile(context.Client(), context.Address(), *profile, withStops, &failure);
    if (!report)
        return Failed(failure);
    // Both refusals return before the list of steps is printed and take their words from the same
    // field. They differ in the code: 2 for a refused profile, 1 for an address that is taken.
    if (report->refused) {
        PrintError(report->refusal);
        return Exit::Usage;
    }
    if (report->addressTaken) {
        PrintError(report->refusal);
        return Exit::Differences;
    }
    QJsonArray steps;
    for (const ApplyStep &step : report->steps) {
        const QString code = QString::fromStdString(step.info.code);
        QString outcome;
        // These branches follow the same order as ApplyStatus(), which gives the status for JSON;
        // a new case has to be added in both.
        if (!step.reached)
            outcome = QStringLiteral("NOT set (interrupted)");
        else if (!step.sent)
            outcome = step.verified ? QStringLiteral("unchanged")
                                    : QStringLiteral("would set (was %1)").arg(step.unitText);
        else if (!step.setOk)
            outcome = QStringLiteral("set FAILED, unit has %1").arg(step.readBackText);
        else if (!step.verified)
            outcome = QStringLiteral("set, but reads back %1").arg(step.readBackText);
        else
            outcome = QStringLiteral("set and verified (was %1)").arg(step.unitText);
        if (context.json) {
            QJsonObject entry;
            entry.insert(QStringLiteral("code"), code);
            entry.insert(QStringLiteral("value"), JsonOf(step.info, step.fileText));
            entry.insert(QStringLiteral("before"), JsonOf(step.info, step.unitText));
            entry.insert(QStringLiteral("status"), ApplyStatus(step));
            // The latest known value: the read-back after a set, else what was read before. With
            // 1024 in the unit and 2048 in the file, a verified set gives "before" 1024 and "unit"
            // 2048, while a dry run gives 1024 for both.
            entry.insert(QStringLiteral("unit"), step.sent ? JsonOf(step.info, step.readBackText)
                                                           : JsonOf(step.info, step.unitText));
            entry.insert(QStringLiteral("sent"), step.sent);
            entry.insert(QStringLiteral("setOk"), step.setOk);
            entry.insert(QStringLiteral("verified"), step.verified);
            entry.insert(QStringLiteral("reached"), step.reached);
            steps.append(entry);
        } else if (step.sent || !step.reached || options.dryRun || options.all) {
            // In text, unchanged parameters are left out unless a dry run or the `all` option asks
            // for them. JSON lists them regardless.
            PrintLine(QStringLiteral("%1=%2  %3").arg(code, step.fileText, outcome));
        }
    }
    if (context.json)
        PrintJson(steps);
    if (report->interrupted) {
        // Steps that were unchanged, failed or read back differently are in neither number: 3
        // unchanged, 4 verified and 3 not reached print as "4 set and verified, 3 not set".
        const auto verified =
            std::count_if(report->steps.begin(), report->steps.end(),
                          [](const ApplyStep &s) { return s.sent && s.verified; });
        const auto notReached = std::count_if(report->steps.begin(), report->steps.end(),
                                              [](const ApplyStep &s) { return !s.reached; });
        PrintError(QStringLiteral("apply stopped: %1 set and verified, %2 not set")
                       .arg(verified)
                       .arg(notReached));
    }
    return report->Succeeded() ? Exit::Ok : Exit::Differences;
}

int StreamCommand(CliContext &context, const StreamCommandOptions &stream)
{
    // Each row goes to the system as it is made: a kill loses at most the row in flight.
    DirectOutput out;
    // The output is opened before the recording starts, so a path that cannot be opened leaves the
    // unit untouched.
    const bool toStdout = stream.outPath.empty() || stream.outPath == "-";
    if (toStdout) {
        out.OpenStdout();
    } else {
        QString error;
        if (!out.OpenFile(QString::fromStdString(stream.outPath), stream.overwrite, &error)) {
            PrintError(error);
            return Exit::Usage;
        }
    }
    StreamOptions options;
    options.cycleMs = stream.cycleMs;
    options.format = context.json ? StreamFormat::JsonLines : StreamFormat::Csv;
    options.count = stream.count;
    options.durationS = stream.durationS;
    // A signal, a reader that went away and a failed write all end the recording with STOP.
    options.stop = &StopRequested();
    UnitFailure failure;
    const auto result =
        RecordStream(*context.connection, context.Address(), options, out, &failure);
    out.close();
    // The summary goes to stderr, because standard output may be carrying the rows. It is printed
    // even when a write failed, as the rows received and the end of the stream are still worth
    // knowing.
    if (result && JsonOnStderr())
        PrintStderrJson({{QStringLiteral("rows"), result->rows},
                         {QStringLiteral("cycleMs"), result->cycleMs},
                         {QStringLiteral("streamEnded"), result->streamEnded}});
    else if (result)
        PrintError(QStringLiteral("%1 rows, cycle %2 ms, stream %3")
                       .arg(result->rows)
                       .arg(result->cycleMs)
                       .arg(result->streamEnded ? QStringLiteral("ended")
                                                : QStringLiteral("NOT confirmed ended")));
    // A write failure is judged before the unit's failure, so it decides the code when both
    // occurred. EPIPE is left out: the reader went away, and the recording's own result counts.
    if (out.Error() != 0 && out.Error() != EPIPE) {
        // Say where it stopped: what was written before the failure is there, each row whole.
        // CSV starts with its header; JSON Lines are rows alone.
        const qint64 written = out.WholeWrites();
        const QString header = context.json ? QString() : QStringLiteral("the header and ");
        // The first whole write of a CSV is its header, so 101 writes are 100 rows; in JSON Lines
        // they are 101. With no writes this is -1 for CSV, but the text below then does not use
        // it.
        const qint64 rows = context.json ? written : written - 1;
        QString where = QStringLiteral("nothing was written");
        if (written > 0)
            where =
                toStdout
                    ? QStringLiteral("%1%2 rows were written").arg(header).arg(rows)
                    : QStringLiteral("the file holds %1the first %2 rows").arg(header).arg(rows);
        PrintError(QStringLiteral("%1: %2; %3").arg(out.Name(), SystemReason(out.Error()), where));
        return Exit::Write;
    }
    if (!result)
        return Failed(failure);
    // Rows may be complete and the code still 1, when the unit was not confirmed to have stopped
    // sending.
    return result->streamEnded ? Exit::Ok : Exit::Differences;
}
