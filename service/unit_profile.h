#pragma once
#include "service/parameter_values.h"
#include "service/unit_identity.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ParameterClient;

// A unit's whole configuration as a file (docs/profile.md): what backup writes, diff compares
// and apply restores.

struct ProfileValue
{
    ParameterInfo info;
    std::int32_t value = 0;
};

struct UnitProfile
{
    QString tool; // "px550ctl 1.0.0"
    QString time; // ISO 8601 UTC with milliseconds
    int address = 0;
    int deviceType = 0;
    QString softwareVersion;              // "H1-S5"
    std::vector<ProfileValue> parameters; // set-all order
};

// Reads the device type, the software version and every parameter the type has.
std::optional<UnitProfile> ReadUnitProfile(ParameterClient &client, std::uint8_t address,
                                           const QString &tool, UnitFailure *failure);

QByteArray ProfileToJson(const UnitProfile &profile);
// A profile from a file's bytes; none with `error` naming the line or key at fault. A key that
// appears twice in one object and a control character in any text are refused. `force` takes
// values outside their parameter's range that the unit's field still carries.
std::optional<UnitProfile> ProfileFromJson(const QByteArray &json, QString *error,
                                           bool force = false);

// A whole profile is under 1 KB; anything near this is not one.
constexpr qint64 MaxProfileFileBytes = 1024 * 1024;
// Reads and checks a profile file. Only a regular file of at most MaxProfileFileBytes is read: a
// directory, a device or a FIFO is refused at once (nothing is opened that could block or never
// end). None with `error` starting with the path.
std::optional<UnitProfile> ReadProfileFile(const QString &path, QString *error, bool force = false);

struct ProfileDifference
{
    ParameterInfo info;
    QString fileText;
    QString unitText;
};

// The parameters (and the device type) where the unit differs from the profile.
std::optional<std::vector<ProfileDifference>> DiffProfile(ParameterClient &client,
                                                          std::uint8_t address,
                                                          const UnitProfile &profile,
                                                          UnitFailure *failure);

struct ApplyOptions
{
    bool all = false;        // set every parameter, not only the differing ones
    bool dryRun = false;     // tell what would be set, send no set
    bool setAddress = false; // also give the unit the profile's address (last)
    bool typeToo = false;    // a profile of another device type sets the type first
    bool force = false;      // give the address even where another unit already answers
    // The codes to apply ("DEV", "PPR", "ADR"); none: all of them. A parameter left out is
    // neither read nor set; a profile of another device type needs "DEV" (and typeToo).
    std::optional<std::set<std::string>> only;
    // Set from elsewhere (a signal) to stop after the parameter in flight; what was set is
    // still read back, what was not is reported as not reached.
    const std::atomic<bool> *cancel = nullptr;
    // Called after each parameter with those done and their number; may be null.
    std::function<void(int done, int total)> progress;
};

struct ApplyStep
{
    ParameterInfo info;
    QString fileText;
    QString unitText; // before
    bool sent = false;
    bool setOk = false;
    bool verified = false; // read back equal to the file
    QString readBackText;
    std::int32_t fileValue = 0;
    bool reached = true; // false: the apply was stopped before this parameter
};

struct ApplyReport
{
    std::vector<ApplyStep> steps;
    bool refused = false; // another device type without typeToo: nothing was sent
    // The profile's address is another unit's already (something answered there): nothing
    // was sent, so the bus never holds two units at one address.
    bool addressTaken = false;
    QString refusal;
    bool interrupted = false; // stopped early: the steps not reached are listed as such
    // The unit stopped answering part-way: what was set before stays listed, the rest is not
    // reached.
    std::optional<UnitFailure> failure;
    bool Succeeded() const; // every parameter verified equal (a dry run: nothing to set)
};

// Sets the parameters (device type first), then reads every one back. With setAddress, first
// asks the profile's address whether anyone answers there (unless force). None (with `failure`)
// only when the unit fails before anything was set; a failure later ends the report early.
std::optional<ApplyReport> ApplyProfile(ParameterClient &client, std::uint8_t address,
                                        const UnitProfile &profile, const ApplyOptions &options,
                                        UnitFailure *failure);
