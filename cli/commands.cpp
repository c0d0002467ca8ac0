#include "cli/commands.h"

#include "cli/interrupt.h"

#include "params/device_parameters.h"
#include "service/bus_scan.h"
#include "service/line_gateway.h"
#include "service/mosquitto_publisher.h"
#include "service/parameter_values.h"
#include "service/stream_recorder.h"
#include "service/unit_identity.h"
#include "service/unit_profile.h"
#include "service/whole_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>

namespace {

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

std::optional<UnitProfile> LoadProfile(const std::string &path, int &exitCode)
{
    QString error;
    auto profile = ReadProfileFile(QString::fromStdString(path), &error);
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
    auto profile = LoadProfile(path, exitCode);
    if (profile && (exitCode = context.Open()) != Exit::Ok)
        return std::nullopt;
    return profile;
}

bool SetParameter(ParameterClient &client, std::uint8_t address, const ParameterInfo &info,
                  std::int32_t value)
{
    ParameterOf(info.parameter).field.store(client.DeviceParameters, value);
    return client.Exchange(info.parameter, address, true);
}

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

} // namespace

int PortsCommand(CliContext &context)
{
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
        if (!field("vendorId").isEmpty())
            line += QStringLiteral("  [%1:%2]").arg(field("vendorId"), field("productId"));
        if (!field("serialNumber").isEmpty())
            line += QStringLiteral("  serial ") + field("serialNumber");
        PrintLine(line);
    }
    return Exit::Ok;
}

int ScanCommand(CliContext &context, int from, int to)
{
    ScanOptions options;
    options.from = from;
    options.to = to;
    options.cancel = &StopRequested();
    int asked = 0;
    options.progress = [&asked](int done, int) { asked = done; };
    const std::vector<ScanHit> hits = ScanBus(context.Client(), options);
    if (context.json) {
        QJsonArray units;
        for (const ScanHit &hit : hits) {
            QJsonObject unit;
            unit.insert(QStringLiteral("address"), hit.address);
            const char *type = DeviceTypeMnemonic(hit.deviceType);
            unit.insert(QStringLiteral("deviceType"), type ? QString::fromLatin1(type) : QString());
            unit.insert(QStringLiteral("softwareVersion"), hit.softwareVersion);
            unit.insert(QStringLiteral("responseMs"), hit.responseMs);
            units.append(unit);
        }
        PrintJson(units);
    } else {
        for (const ScanHit &hit : hits) {
            const char *type = DeviceTypeMnemonic(hit.deviceType);
            PrintLine(
                QStringLiteral("%1  %2  %3  %4 ms")
                    .arg(hit.address, 2, 10, QLatin1Char('0'))
                    .arg(type ? QString::fromLatin1(type) : QStringLiteral("?"), -6)
                    .arg(hit.softwareVersion.isEmpty() ? QStringLiteral("?") : hit.softwareVersion,
                         -7)
                    .arg(hit.responseMs));
        }
        if (hits.empty() && asked == to - from + 1)
            PrintLine(QStringLiteral("no unit answered at %1..%2").arg(from).arg(to));
    }
    // The list holds only the addresses asked so far; say where it stopped.
    if (asked < to - from + 1)
        PrintError(
            asked == 0
                ? QStringLiteral("interrupted before address %1").arg(from, 2, 10, QLatin1Char('0'))
                : QStringLiteral("interrupted after address %1")
                      .arg(from + asked - 1, 2, 10, QLatin1Char('0')));
    return Exit::Ok;
}

int InfoCommand(CliContext &context)
{
    UnitIdentity identity;
    if (const int code = IdentityOfUnit(context, IdentityParts::TypeAndVersion, identity))
        return code;
    ParameterClient &client = context.Client();
    if (!client.ReadPosition(context.Address()))
        return Failed(
            UnitFailureOf(client.LastExchange(), context.Address(), QStringLiteral("TPOS")));
    const auto count = static_cast<qint64>(client.DeviceParameters.Position);
    const QString type = QString::fromLatin1(DeviceTypeMnemonic(identity.deviceType));
    if (context.json) {
        QJsonObject info;
        info.insert(QStringLiteral("address"), context.address);
        info.insert(QStringLiteral("deviceType"), type);
        info.insert(QStringLiteral("softwareVersion"), identity.softwareVersion);
        info.insert(QStringLiteral("count"), count);
        PrintJson(info);
    } else {
        PrintLine(QStringLiteral("address %1: %2, %3, position count %4")
                      .arg(context.address)
                      .arg(type, identity.softwareVersion)
                      .arg(count));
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
        values.insert(QString::fromStdString(info.code), text);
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
        const int typeForValue = assignment.info.parameter == Parameter::DeviceType ? type : type;
        const auto value =
            ParseParameterValue(assignment.info, typeForValue, assignment.text, &why);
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
    QJsonObject results;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const ParameterInfo &info = wanted[i].info;
        const QString code = QString::fromStdString(info.code);
        QString outcome;
        // A stop asked for ends the run between two parameters, never inside one.
        if (StopRequested()) {
            outcome = QStringLiteral("NOT set (interrupted)");
            exitCode = Exit::Differences;
        } else if (!SetParameter(client, context.Address(), info, values[i])) {
            outcome = QStringLiteral("FAILED (no matching echo)");
            exitCode = Exit::Differences;
        } else if (verify) {
            if (!client.Exchange(info.parameter, context.Address(), false)) {
                outcome = QStringLiteral("set, read-back FAILED");
                exitCode = Exit::Differences;
            } else {
                const std::int32_t back =
                    ParameterOf(info.parameter).field.load(client.DeviceParameters);
                outcome =
                    back == values[i]
                        ? QStringLiteral("ok, verified")
                        : QStringLiteral("read back %1").arg(ParameterValueText(info, type, back));
                if (back != values[i])
                    exitCode = Exit::Differences;
            }
        } else {
            outcome = QStringLiteral("ok");
        }
        results.insert(code, outcome);
        if (!context.json)
            PrintLine(QStringLiteral("%1=%2  %3")
                          .arg(code, ParameterValueText(info, type, values[i]), outcome));
    }
    if (context.json)
        PrintJson(results);
    return exitCode;
}

int PositionCommand(CliContext &context, bool reset)
{
    ParameterClient &client = context.Client();
    if (reset)
        client.ResetPosition(context.Address());
    if (!client.ReadPosition(context.Address()))
        return Failed(
            UnitFailureOf(client.LastExchange(), context.Address(), QStringLiteral("TPOS")));
    const auto count = static_cast<qint64>(client.DeviceParameters.Position);
    if (context.json) {
        QJsonObject position;
        position.insert(QStringLiteral("address"), context.address);
        position.insert(QStringLiteral("count"), count);
        PrintJson(position);
    } else {
        PrintLine(QString::number(count));
    }
    return Exit::Ok;
}

int BackupCommand(CliContext &context, const std::string &outPath)
{
    UnitFailure failure;
    const auto profile = ReadUnitProfile(context.Client(), context.Address(), Tool(), &failure);
    if (!profile)
        return Failed(failure);
    if (StopRequested()) {
        PrintError(QStringLiteral("nothing saved"));
        return Exit::Ok; // the run's code says it was interrupted
    }
    const QByteArray json = ProfileToJson(*profile);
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
            entry.insert(QStringLiteral("file"), difference.fileText);
            entry.insert(QStringLiteral("unit"), difference.unitText);
            list.append(entry);
        } else {
            PrintLine(QStringLiteral("%1: file %2, unit %3")
                          .arg(code, difference.fileText, difference.unitText));
        }
    }
    if (context.json)
        PrintJson(list);
    return differences->empty() ? Exit::Ok : Exit::Differences;
}

int ApplyCommand(CliContext &context, const std::string &profilePath, const ApplyOptions &options)
{
    int exitCode = Exit::Ok;
    const auto profile = LoadProfileThenOpen(context, profilePath, exitCode);
    if (!profile)
        return exitCode;
    UnitFailure failure;
    ApplyOptions stoppable = options;
    stoppable.cancel = &StopRequested();
    const auto report =
        ApplyProfile(context.Client(), context.Address(), *profile, stoppable, &failure);
    if (!report)
        return Failed(failure);
    if (report->refused) {
        PrintError(report->refusal);
        return Exit::Usage;
    }
    QJsonArray steps;
    for (const ApplyStep &step : report->steps) {
        const QString code = QString::fromStdString(step.info.code);
        QString outcome;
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
            entry.insert(QStringLiteral("file"), step.fileText);
            entry.insert(QStringLiteral("before"), step.unitText);
            entry.insert(QStringLiteral("sent"), step.sent);
            entry.insert(QStringLiteral("setOk"), step.setOk);
            entry.insert(QStringLiteral("verified"), step.verified);
            entry.insert(QStringLiteral("readBack"), step.readBackText);
            entry.insert(QStringLiteral("reached"), step.reached);
            entry.insert(QStringLiteral("status"), outcome);
            steps.append(entry);
        } else if (step.sent || !step.reached || options.dryRun || options.all) {
            PrintLine(QStringLiteral("%1=%2  %3").arg(code, step.fileText, outcome));
        }
    }
    if (context.json)
        PrintJson(steps);
    if (report->interrupted) {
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
    options.count = stream.count;
    options.durationS = stream.durationS;
    // A signal, a reader that went away and a failed write all end the recording with STOP.
    options.stop = &StopRequested();
    UnitFailure failure;
    const auto result =
        RecordStream(*context.connection, context.Address(), options, out, &failure);
    out.close();
    if (result)
        PrintError(QStringLiteral("%1 rows, cycle %2 ms, stream %3")
                       .arg(result->rows)
                       .arg(result->cycleMs)
                       .arg(result->streamEnded ? QStringLiteral("ended")
                                                : QStringLiteral("NOT confirmed ended")));
    if (out.Error() != 0 && out.Error() != EPIPE) {
        // Say where it stopped: what was written before the failure is there, each row whole.
        const qint64 written = out.WholeWrites();
        QString where = QStringLiteral("nothing was written");
        if (written > 0)
            where = toStdout
                        ? QStringLiteral("the header and %1 rows were written").arg(written - 1)
                        : QStringLiteral("the file holds the header and the first %1 rows")
                              .arg(written - 1);
        PrintError(QStringLiteral("%1: %2; %3").arg(out.Name(), SystemReason(out.Error()), where));
        return Exit::Write;
    }
    if (!result)
        return Failed(failure);
    return result->streamEnded ? Exit::Ok : Exit::Differences;
}

int GatewayCommand(CliContext &context, const GatewayCommandOptions &options)
{
    QString error;
    const auto broker = ParseBrokerUrl(options.url, &error);
    if (!broker) {
        PrintError(error);
        return Exit::Usage;
    }
    if (const int code = context.Open())
        return code;

    GatewayOptions gateway;
    for (int address : options.addresses) {
        const auto value = static_cast<std::uint8_t>(address);
        if (std::find(gateway.addresses.begin(), gateway.addresses.end(), value) ==
            gateway.addresses.end())
            gateway.addresses.push_back(value);
    }
    gateway.everyMs = options.everyMs;
    gateway.prefix = broker->prefix;
    gateway.qos = options.qos;
    gateway.queueLimit = static_cast<std::size_t>(options.queue);
    gateway.stop = &StopRequested();
    gateway.log = [](const QString &line) {
        PrintError(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                   QStringLiteral(" gateway: ") + line);
    };
    BrokerSettings settings;
    settings.host = broker->host;
    settings.port = broker->port;
    settings.clientId = options.clientId.empty() ? QStringLiteral("px550ctl-%1-%2")
                                                       .arg(QSysInfo::machineHostName())
                                                       .arg(QCoreApplication::applicationPid())
                                                       .toStdString()
                                                 : options.clientId;

    QStringList addresses;
    for (std::uint8_t address : gateway.addresses)
        addresses << QString::number(address);
    gateway.log(
        QStringLiteral("polling %1 on %2 every %3 ms; publishing to %4:%5 under %6/ as "
                       "%7, QoS %8")
            .arg(addresses.join(QLatin1Char(',')), QString::fromStdString(context.port))
            .arg(gateway.everyMs)
            .arg(QString::fromStdString(settings.host))
            .arg(settings.port)
            .arg(QString::fromStdString(gateway.prefix), QString::fromStdString(settings.clientId))
            .arg(gateway.qos));

    const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
    const auto stats = RunGateway(*context.connection, *publisher, settings, gateway, &error);
    if (!stats) {
        PrintError(error);
        return Exit::Usage;
    }
    const DeliveryStats &delivery = stats->delivery;
    gateway.log(QStringLiteral("stopped: rounds %1, positions %2, errors %3, sent %4, delivered "
                               "%5, dropped %6, undelivered %7, connections %8, status offline %9")
                    .arg(stats->rounds)
                    .arg(stats->positions)
                    .arg(stats->errors)
                    .arg(delivery.sent)
                    .arg(delivery.delivered)
                    .arg(delivery.dropped)
                    .arg(stats->undelivered)
                    .arg(delivery.connects)
                    .arg(stats->offlineSent ? QStringLiteral("sent") : QStringLiteral("NOT sent")));
    return Exit::Ok;
}
