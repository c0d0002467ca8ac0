#include "service/history/history_rows.h"

#include "params/command_codes.h"
#include "params/device_parameters.h"
#include "params/parameter_catalogue.h"

#include <algorithm>

namespace {

const QString PositionResetCode = QStringLiteral("ZERO");

QString DisplayModeText(std::uint8_t mode)
{
    return mode == 0 ? QStringLiteral("absolute") : QStringLiteral("relative");
}

QString Latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The key a set's result lists a code under: its parameter code, or "reset".
QString ResultKey(const CodeSetResult &code)
{
    return code.info ? QString::fromStdString(code.info->code) : QStringLiteral("reset");
}

HistoryEntry RowOfCodeSet(const HistoryEntry &common, const CodeSetResult &code)
{
    const auto text = [&code](const std::optional<std::int32_t> &value) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return code.info ? ParameterValueText(*code.info, code.valueType, *value)
                         : QString::number(*value);
    };
    HistoryEntry entry = common;
    entry.code = code.info ? QString::fromStdString(code.info->code) : PositionResetCode;
    entry.before = text(code.before);
    entry.sent = text(code.sent);
    entry.readBack = text(code.readBack);
    entry.outcome = code.ok ? (entry.readBack ? HistoryOutcome::Verified : HistoryOutcome::Set)
                            : (entry.readBack ? HistoryOutcome::Differs : HistoryOutcome::Failed);
    return entry;
}

} // namespace

HistoryEntry HistoryRowOf(const QString &program, const QString &line, int address, int deviceType,
                          const QString &softwareVersion)
{
    HistoryEntry entry = NewHistoryEntry(program, line, address);
    if (const char *mnemonic = DeviceTypeMnemonic(deviceType))
        entry.deviceType = QString::fromLatin1(mnemonic);
    entry.softwareVersion = softwareVersion;
    return entry;
}

HistoryEntry ParameterSetRow(HistoryEntry common, const ParameterInfo &info, int deviceType,
                             std::optional<std::int32_t> before, std::int32_t sent,
                             const VerifiedSet &set)
{
    common.code = QString::fromStdString(info.code);
    if (before)
        common.before = ParameterValueText(info, deviceType, *before);
    common.sent = ParameterValueText(info, deviceType, sent);
    if (const auto holds = set.Holds())
        common.readBack = ParameterValueText(info, deviceType, *holds);
    common.outcome = !set.set.ok        ? HistoryOutcome::Failed
                     : !common.readBack ? HistoryOutcome::Set
                     : set.verified     ? HistoryOutcome::Verified
                                        : HistoryOutcome::Differs;
    return common;
}

HistoryEntry PositionResetRow(HistoryEntry common, const ParameterReply &reset)
{
    common.code = PositionResetCode;
    common.outcome = reset.ok ? HistoryOutcome::Set : HistoryOutcome::Failed;
    return common;
}

HistoryEntry DisplayModeRow(HistoryEntry common, std::uint8_t before, std::uint8_t mode,
                            const ParameterReply &set)
{
    common.code = DisplayModeCode;
    common.before = DisplayModeText(before);
    common.sent = DisplayModeText(mode);
    common.outcome = set.ok ? HistoryOutcome::Set : HistoryOutcome::Failed;
    return common;
}

std::vector<HistoryEntry> ApplyHistoryRows(const HistoryEntry &common, const ApplyReport &report)
{
    std::vector<HistoryEntry> rows;
    for (const ApplyStep &step : report.steps) {
        if (!step.sent)
            continue;
        HistoryEntry entry = common;
        entry.code = QString::fromStdString(step.info.code);
        if (!step.unitText.isEmpty())
            entry.before = step.unitText;
        entry.sent = step.fileText;
        if (!step.readBackText.isEmpty())
            entry.readBack = step.readBackText;
        entry.outcome = !step.setOk     ? HistoryOutcome::Failed
                        : step.verified ? HistoryOutcome::Verified
                                        : HistoryOutcome::Differs;
        rows.push_back(std::move(entry));
    }
    return rows;
}

int TypeBeforeApply(const UnitProfile &profile, const ApplyReport &report)
{
    for (const ApplyStep &step : report.steps)
        if (step.sent && step.info.parameter == Parameter::DeviceType)
            return DeviceTypeOfText(step.unitText).value_or(-1);
    return profile.deviceType;
}

std::vector<HistoryEntry> UnitSetRows(const HistoryEntry &common, const UnitSetResult &result)
{
    HistoryEntry unit = common;
    unit.deviceType = result.unitType ? SetResultTypeText(*result.unitType) : QString();
    std::vector<const CodeSetResult *> codes;
    for (const CodeSetResult &code : result.codes)
        if (code.sent || !code.info) // one checked and refused before the wire wrote nothing
            codes.push_back(&code);
    std::sort(codes.begin(), codes.end(), [](const CodeSetResult *a, const CodeSetResult *b) {
        return ResultKey(*a) < ResultKey(*b);
    });
    std::vector<HistoryEntry> rows;
    for (const CodeSetResult *code : codes)
        rows.push_back(RowOfCodeSet(unit, *code));
    return rows;
}

std::optional<LentSet> LentSetOf(const CommandCode &command, const FrameData &data)
{
    const std::int32_t sent = DataToValue(data);
    for (const ParameterEntry &entry : ParameterCatalogue)
        if (command == RequestCommand(entry.command, true))
            return LentSet{Latin1(entry.command.code), sent,
                           ParameterInfo{entry.id, std::string(entry.command.code)}};
    if (command == RequestCommand(CommandEntry("RRLA"), true))
        return LentSet{DisplayModeCode, sent};
    if (command == RequestCommand(CommandEntry("ZERO"), true))
        return LentSet{PositionResetCode, sent};
    return std::nullopt;
}

HistoryEntry LentSetRow(HistoryEntry common, const LentSet &set, bool accepted)
{
    common.code = set.code;
    common.sent =
        set.info ? ParameterValueText(*set.info, -1, set.sent) : QString::number(set.sent);
    common.outcome = accepted ? HistoryOutcome::Set : HistoryOutcome::Failed;
    return common;
}

HistoryEntry UnitChangeRow(HistoryEntry common, const QString &code, const QString &before,
                           const QString &now)
{
    common.code = code;
    common.before = before;
    common.readBack = now;
    common.outcome = HistoryOutcome::ChangedAtUnit;
    return common;
}
