#pragma once
#include "link/device_frame.h"
#include "params/parameter_client.h"
#include "service/history/history_entry.h"
#include "service/parameter_values.h"
#include "service/unit_profile.h"
#include "service/unit_set_result.h"
#include "service/verified_set.h"

#include <cstdint>
#include <optional>
#include <vector>

// The one maker of the history's rows: every write a front end makes becomes its rows here,
// from the result the write handed back. Each row is a copy of `common` (who, where, the unit's
// type and version, the reason: see HistoryRowOf) with the code, the values and the outcome.

// Who writes to which unit, stamped now: this run's user and host, `program`, the line, the
// address, the unit's type (its mnemonic; -1 or a type the program does not know: empty) and
// software version.
HistoryEntry HistoryRowOf(const QString &program, const QString &line, int address,
                          int deviceType = -1, const QString &softwareVersion = {});

// One parameter set, of a unit of `deviceType`: what it held (none when unknown), what was
// sent and what came of it. Failed without a matching echo; else verified or differs when it
// was read back, set when not.
HistoryEntry ParameterSetRow(HistoryEntry common, const ParameterInfo &info, int deviceType,
                             std::optional<std::int32_t> before, std::int32_t sent,
                             const VerifiedSet &set);

// The position reset (ZERO): set when the unit answered, else failed.
HistoryEntry PositionResetRow(HistoryEntry common, const ParameterReply &reset);

// The display mode as the window names it in the history: RLA, "absolute" (0) or "relative".
inline const QString DisplayModeCode = QStringLiteral("RLA");
HistoryEntry DisplayModeRow(HistoryEntry common, std::uint8_t before, std::uint8_t mode,
                            const ParameterReply &set);

// An apply: one row per parameter it sent, with the value before, the value sent, what was read
// back and the outcome.
std::vector<HistoryEntry> ApplyHistoryRows(const HistoryEntry &common, const ApplyReport &report);
// The unit's device type before an apply that went ahead: the profile's, unless the apply set
// the type (then the one the unit had); -1 when unknown.
int TypeBeforeApply(const UnitProfile &profile, const ApplyReport &report);

// A set over MQTT: one row per code that was sent (and one for a reset), in the order of their
// codes as the result lists them, the unit's type as the result names it. Verified (or set,
// not read back) when it took; differs when read back another value; failed when not read back.
std::vector<HistoryEntry> UnitSetRows(const HistoryEntry &common, const UnitSetResult &result);

// A request through a lent line that writes to the unit, as the gateway sees it: the code of
// what it sets and the data it carries as a number. The client reads back itself if it wants
// to.
struct LentSet
{
    QString code; // the parameter's ("PPR"), RLA for the display mode, ZERO for a position reset
    std::int32_t sent = 0;
    std::optional<ParameterInfo> info; // a parameter's set: its value is worded as it reads
};
// The set a lent command makes, by the command tables: a parameter's set command, the display
// mode or the position reset; none for any other command.
std::optional<LentSet> LentSetOf(const CommandCode &command, const FrameData &data);
// Set when the unit's reply was accepted, else failed. A list value is its text as every other
// row has it ("E_SSI", "Down"); one whose list depends on a type the gateway does not know here
// (the resolution) stays its number.
HistoryEntry LentSetRow(HistoryEntry common, const LentSet &set, bool accepted);

// A change found at the unit (the gateway's drift check): the value before and the one now.
HistoryEntry UnitChangeRow(HistoryEntry common, const QString &code, const QString &before,
                           const QString &now);
