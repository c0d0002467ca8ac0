#include "report/report_gathering.h"

#include "params/device_parameters.h"
#include "service/device_connection.h"
#include "service/parameter_values.h"
#include "service/stream_recorder.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

QString NowUtcText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TypeText(int deviceType)
{
    const char *mnemonic = DeviceTypeMnemonic(deviceType);
    return mnemonic ? QString::fromLatin1(mnemonic) : QString::number(deviceType);
}

} // namespace

QString AllowedRangeText(const ParameterInfo &info, int deviceType)
{
    const ParameterLimits &limits = LimitsOf(info.parameter);
    ValueRange range = limits.meaning;
    if (limits.kind == ValueKind::List) {
        QStringList entries;
        for (const ListItem &item : ListItems(info, deviceType))
            entries.append(item.text);
        if (!entries.isEmpty())
            return entries.join(QStringLiteral(", "));
        range = FieldRange(info.parameter); // a list this type has no entries of
    }
    return QStringLiteral("%1..%2").arg(range.low).arg(range.high);
}

std::vector<ReportParameter> ReportParameters(const UnitProfile &unit)
{
    std::vector<ReportParameter> rows;
    const auto add = [&](const ParameterInfo &info, std::int32_t value) {
        const std::string_view counts = LimitsOf(info.parameter).unit;
        rows.push_back({QString::fromStdString(info.code), ParameterCaption(info),
                        ParameterValueText(info, unit.deviceType, value),
                        QString::fromUtf8(counts.data(), static_cast<qsizetype>(counts.size())),
                        AllowedRangeText(info, unit.deviceType)});
    };
    if (const auto address = ParameterOfCode(QStringLiteral("ADR")))
        add(*address, unit.address);
    for (const ProfileValue &entry : unit.parameters)
        add(entry.info, entry.value);
    return rows;
}

std::vector<ReportDifference> ReportDifferences(const UnitProfile &reference,
                                                const UnitProfile &unit)
{
    if (reference.deviceType != unit.deviceType)
        return {{QStringLiteral("DEV"), QStringLiteral("Device type"),
                 TypeText(reference.deviceType), TypeText(unit.deviceType)}};
    std::vector<ReportDifference> differences;
    for (const ProfileValue &wanted : reference.parameters) {
        const auto held = std::find_if(unit.parameters.begin(), unit.parameters.end(),
                                       [&](const ProfileValue &value) {
                                           return value.info.parameter == wanted.info.parameter;
                                       });
        const QString unitText = held == unit.parameters.end()
                                     ? QStringLiteral("(not read)")
                                     : ParameterValueText(held->info, unit.deviceType, held->value);
        if (held == unit.parameters.end() || held->value != wanted.value)
            differences.push_back(
                {QString::fromStdString(wanted.info.code), ParameterCaption(wanted.info),
                 ParameterValueText(wanted.info, unit.deviceType, wanted.value), unitText});
    }
    return differences;
}

std::optional<std::vector<std::uint8_t>> ParseAddressList(const QString &text, QString *error)
{
    std::vector<std::uint8_t> addresses;
    const auto add = [&addresses](int address) {
        const auto value = static_cast<std::uint8_t>(address);
        if (std::find(addresses.begin(), addresses.end(), value) == addresses.end())
            addresses.push_back(value);
    };
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    static const QRegularExpression item(QStringLiteral("^(\\d{1,2})(?:-(\\d{1,2}))?$"));
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = item.match(part);
        const int first = match.hasMatch() ? match.captured(1).toInt() : -1;
        const int last =
            match.hasMatch() && match.hasCaptured(2) ? match.captured(2).toInt() : first;
        if (first < 0 || first > 31 || last > 31 || last < first) {
            if (error)
                *error = QStringLiteral("addresses are 0 to 31 (a run as 3-6), not '%1'").arg(part);
            return std::nullopt;
        }
        for (int address = first; address <= last; ++address)
            add(address);
    }
    if (addresses.empty()) {
        if (error)
            *error = QStringLiteral("which units to report on, e.g. 0,5,17");
        return std::nullopt;
    }
    return addresses;
}

ReportCover NewReportCover(const QString &line, const QString &site, const QString &technician,
                           const QString &program, const QString &referenceName)
{
    ReportCover cover;
    cover.line = line;
    cover.dateUtc = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                    QStringLiteral(" UTC");
    cover.site = site;
    cover.technician = technician;
    cover.program = program;
    cover.referenceName = referenceName;
    return cover;
}

ReportGathering::ReportGathering(DeviceConnection &connection, ReportOptions options)
    : connection_(connection)
    , options_(std::move(options))
{
}

ReportGathering::~ReportGathering() = default;

ReportUnit ReportGathering::GatherUnit(std::uint8_t address, UnitFailure *failure)
{
    ReportUnit unit;
    unit.address = address;
    unit.readAt = NowUtcText();
    UnitFailure readFailure;
    const auto profile =
        ReadUnitProfile(connection_.Parameters, address, options_.program, &readFailure);
    if (!profile) {
        unit.failure = readFailure.message;
        if (failure)
            *failure = readFailure;
        // What was recorded of it is worth seeing all the same.
        AddHistory(unit);
        return unit;
    }
    unit.deviceType = TypeText(profile->deviceType);
    unit.softwareVersion = profile->softwareVersion;
    unit.parameters = ReportParameters(*profile);
    if (options_.reference) {
        unit.referenceName = options_.referenceName;
        unit.differences = ReportDifferences(*options_.reference, *profile);
    }
    AddHistory(unit);
    AddTrace(unit, address);
    return unit;
}

void ReportGathering::AddHistory(ReportUnit &unit)
{
    if (!storeTried_) {
        storeTried_ = true;
        if (!options_.history) {
            storeProblem_ = options_.historyProblem;
        } else if (options_.history->kind == HistoryLocation::Kind::Sqlite &&
                   !QFileInfo::exists(options_.history->sqlitePath)) {
            // Nothing was ever recorded here; a report does not create the store.
        } else {
            store_ = std::make_unique<HistoryStore>();
            if (!store_->Open(*options_.history, &storeProblem_))
                store_.reset();
        }
    }
    if (!storeProblem_.isEmpty()) {
        unit.historyProblem = storeProblem_;
        return;
    }
    if (!store_)
        return;
    unit.historyStore = options_.history->shown;
    HistoryFilter filter;
    filter.address = unit.address;
    filter.limit = options_.historyRows;
    QString error;
    if (auto rows = store_->Query(filter, &error))
        unit.history = std::move(*rows);
    else
        unit.historyProblem = error;
}

void ReportGathering::AddTrace(ReportUnit &unit, std::uint8_t address)
{
    ReportTrace &trace = unit.trace;
    if (options_.traceSeconds <= 0) {
        trace.problem = QStringLiteral("not asked for");
        return;
    }
    // The stream as px550ctl stream records it, as JSON Lines in memory: the same start, the
    // same silence limit and the same STOP that keeps every frame.
    QByteArray lines;
    QBuffer out(&lines);
    out.open(QIODevice::WriteOnly);
    StreamOptions stream;
    stream.cycleMs = options_.traceCycleMs;
    stream.format = StreamFormat::JsonLines;
    stream.durationS = options_.traceSeconds;
    stream.stop = options_.cancel;
    UnitFailure failure;
    const std::optional<StreamResult> result =
        RecordStream(connection_, address, stream, out, &failure);
    if (!result) {
        trace.problem = failure.message;
        return;
    }
    trace.cycleMs = result->cycleMs;
    trace.seconds = options_.traceSeconds;
    bool bareCounts = false;
    for (const QByteArray &line : lines.split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (row.isEmpty())
            continue;
        const QJsonValue value = row.value(QStringLiteral("value"));
        bareCounts = bareCounts || !value.isDouble();
        trace.points.push_back(
            {row.value(QStringLiteral("ms")).toDouble() / 1000.0,
             value.isDouble() ? value.toDouble() : row.value(QStringLiteral("count")).toDouble()});
        if (trace.valueUnit.isEmpty())
            trace.valueUnit = row.value(QStringLiteral("unit")).toString();
    }
    if (bareCounts || trace.valueUnit.isEmpty()) {
        // Without the display's value on every row, the whole trace is drawn in counts.
        trace.valueUnit = QStringLiteral("count");
        trace.points.clear();
        for (const QByteArray &line : lines.split('\n')) {
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            if (!row.isEmpty())
                trace.points.push_back({row.value(QStringLiteral("ms")).toDouble() / 1000.0,
                                        row.value(QStringLiteral("count")).toDouble()});
        }
    }
    if (!trace.points.empty()) {
        const double first = trace.points.front().seconds;
        for (ReportTracePoint &point : trace.points)
            point.seconds -= first;
    }
    if (result->lineLost)
        trace.problem = QStringLiteral("The line was lost during the trace.");
    else if (result->unitSilent)
        trace.problem = QStringLiteral("The unit fell silent during the trace.");
    else if (!result->stopped)
        trace.problem = QStringLiteral("The unit did not answer STOP after the trace.");
}
