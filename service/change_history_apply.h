#pragma once
#include "service/change_history.h"
#include "service/unit_profile.h"

#include <vector>

// The rows of the change history an apply makes: one per parameter it sent, each a copy of
// `common` (who, where, the unit's type and version, the reason) with its code, the value
// before, the value sent, what was read back and the outcome.
std::vector<HistoryEntry> ApplyHistoryRows(const HistoryEntry &common, const ApplyReport &report);

// The unit's device type before an apply that went ahead: the profile's, unless the apply set
// the type (then the one the unit had); -1 when unknown.
int TypeBeforeApply(const UnitProfile &profile, const ApplyReport &report);
