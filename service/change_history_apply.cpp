#include "service/change_history_apply.h"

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
