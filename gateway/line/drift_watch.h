#pragma once
#include "service/unit_profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Drift: what a unit holds against the configuration it should have. The gateway's --reference
// DIR holds one profile per address (as `px550ctl backup` writes them); each unit is compared
// with its profile every --refresh, the codes that differ go out on PREFIX/[NAME/]ADDR/drift
// (retained), and a value that changed since the last look is a change made at the unit.

struct ReferenceProfile
{
    QString file; // its name in the folder, as the drift topic names it
    UnitProfile profile;
};

// Every *.json profile in `dir`, by the address it holds. None with `error` naming the file
// at fault: one that does not read as a profile, or a second one for an address.
std::optional<std::map<std::uint8_t, ReferenceProfile>> ReadReferenceProfiles(const QString &dir,
                                                                              QString *error);

// A value that is not what it was at the last look.
struct DriftChange
{
    QString code;
    QString before;
    QString after;
};

// The values that changed between two looks at one unit, each given as its differences from
// the same reference (a code in neither holds the reference's value both times). A change of
// device type is the only one told when either look found another type: the other values then
// mean other things.
std::vector<DriftChange> DriftChanges(const std::vector<ProfileDifference> &last,
                                      const std::vector<ProfileDifference> &now);
