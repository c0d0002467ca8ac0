// --reference DIR: the profiles a line's units should hold, read into its options, and whether
// two lines hold the same ones.
#pragma once
#include "service/unit_profile.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

class OptionReader;
struct GatewayOptions;

// The gateway's --reference DIR holds one profile per address (as `px550ctl backup` writes
// them): what each unit should hold.
struct ReferenceProfile
{
    QString file; // its name in the folder, as the drift topic names it
    UnitProfile profile;
};

// Every *.json profile in `dir`, by the address it holds. None with `error` naming the file
// at fault: one that does not read as a profile, or a second one for an address.
std::optional<std::map<std::uint8_t, ReferenceProfile>> ReadReferenceProfiles(const QString &dir,
                                                                              QString *error);

// Reads the folder --reference names (none: no drift check) into options.reference.
void ReadReferenceOption(OptionReader &reader, GatewayOptions &options);
// The same folder with the same profiles in it: a reload after a reference was edited takes it.
bool SameReference(const GatewayOptions &x, const GatewayOptions &y);
