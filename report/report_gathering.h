#pragma once
#include "report/report_data.h"
#include "service/history/history_store.h"
#include "service/unit_identity.h"
#include "service/unit_profile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct DeviceConnection;

// The gathering of a commissioning report from the units on one connection: each unit's
// identity and parameters, the differences from a reference profile, its recent history and a
// short position trace, into the plain data the PDF is drawn from.

struct ReportOptions
{
    std::optional<UnitProfile> reference;
    QString referenceName; // the profile's file, as the report names it
    // Where the change history lives; none with `historyProblem` when it could not be chosen.
    std::optional<HistoryLocation> history;
    QString historyProblem;
    int historyRows = 12;    // the newest writes shown per unit
    double traceSeconds = 3; // 0: no trace
    std::int32_t traceCycleMs = 100;
    QString program;                           // "px550ctl 1.0", the profile's tool
    const std::atomic<bool> *cancel = nullptr; // ends a trace early
};

class ReportGathering
{
public:
    ReportGathering(DeviceConnection &connection, ReportOptions options);
    ~ReportGathering();
    ReportGathering(const ReportGathering &) = delete;
    ReportGathering &operator=(const ReportGathering &) = delete;

    // Reads the unit at `address`. When its identity or a parameter cannot be read, the unit
    // comes back with `failure` worded (and the same in `*failure`): its page says so and the
    // report goes on. The history and the trace never fail a unit: their pages say what went
    // wrong.
    ReportUnit GatherUnit(std::uint8_t address, UnitFailure *failure);

private:
    void AddHistory(ReportUnit &unit);
    void AddTrace(ReportUnit &unit, std::uint8_t address);

    DeviceConnection &connection_;
    ReportOptions options_;
    std::unique_ptr<HistoryStore> store_;
    QString storeProblem_;
    bool storeTried_ = false;
};

// Every parameter of the unit's type with its name, value text, unit and allowed range, the
// address first.
std::vector<ReportParameter> ReportParameters(const UnitProfile &unit);
// Where `unit` differs from `reference`: the device type alone when the types differ (the other
// parameters mean other things then), else each parameter of the profile whose value differs.
std::vector<ReportDifference> ReportDifferences(const UnitProfile &reference,
                                                const UnitProfile &unit);
// The text of a parameter's allowed values for a unit of `deviceType`: "1..2147483647" for a
// number, the list's entries ("Up, Down") for a list.
QString AllowedRangeText(const ParameterInfo &info, int deviceType);

// "0,5,17" (commas or blanks; "3-6" for a run): the addresses 0..31 in the order given, each
// once. None with `error` for anything else.
std::optional<std::vector<std::uint8_t>> ParseAddressList(const QString &text, QString *error);

// The cover of a report made now on `line`.
ReportCover NewReportCover(const QString &line, const QString &site, const QString &technician,
                           const QString &program, const QString &referenceName);
