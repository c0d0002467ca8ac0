#pragma once
#include "service/unit_profile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Drift: what a unit holds against the configuration it should have (its reference profile,
// gateway/config/reference_profiles.h); each unit is compared with its profile every --refresh,
// the codes that differ go out on PREFIX/[NAME/]ADDR/drift (retained), and a value that changed
// since the last look is a change made at the unit.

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
