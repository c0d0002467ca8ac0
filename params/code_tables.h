#pragma once
#include "params/device_parameters.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The codes the unit stores for the choice parameters and the texts the operator sees for
// them. Lookups go through the table in order, and texts compare exactly (case and blanks
// count): "on" or "ON " is no entry of the OFF/ON table.
struct CodeText
{
    std::int32_t code;
    std::string_view text;
};
using CodeTable = std::span<const CodeText>;

inline constexpr CodeText UnitCodes[] = {{0, "Dec"}, {1, "Inch"}, {2, "Ifrct"}};
// Mod 360, Enable 0 and Enable IN.
inline constexpr CodeText OffOnCodes[] = {{0, "OFF"}, {1, "ON"}};
inline constexpr CodeText DirectionCodes[] = {{0, "Up"}, {1, "Down"}};
inline constexpr CodeText SsiProtocolCodes[] = {{0, "Shift"}, {1, "Tree"}};
// The Code list offers "Gray" first; the codes stay Bin 0, Gray 1.
inline constexpr CodeText OutputCodeCodes[] = {{0, "Bin"}, {1, "Gray"}};
// For display only: a Format set takes the position of the selected list item.
inline constexpr CodeText SsiFormatCodes[] = {{0, "13-25"}, {1, "25-32"}};
inline constexpr CodeText PitchCodes[] = {{0, "10"}, {1, "20"}, {2, "25"},
                                          {3, "32"}, {4, "40"}, {5, "50"}};

// The text of a code; none when the table lacks it.
std::optional<std::string_view> TextOfCode(CodeTable table, std::int32_t code);
// The code of the first entry whose text equals `text` exactly; none when no text is equal.
std::optional<std::int32_t> CodeOfText(CodeTable table, std::string_view text);
std::optional<std::int32_t> CodeOfText(CodeTable table, const QString &text);

// Resolution: the unit's "Res" code indexes a list that depends on the device type. Each
// entry carries its text and the resolution in micrometres. Types 4-6 have no list.
struct ResolutionEntry
{
    std::int32_t code;
    std::string_view text;
    std::int32_t micrometres;
};

// The list of a device type; empty for the rotary types and any code outside 0..6.
std::span<const ResolutionEntry> ResolutionListFor(std::int32_t type);
// The entry of `code` in the list of `type`; nullptr when the list lacks it.
const ResolutionEntry *ResolutionEntryFor(std::int32_t type, std::int32_t code);
// The entry whose text equals `text` exactly, in the list of `type` only.
const ResolutionEntry *ResolutionEntryForText(std::int32_t type, std::string_view text);
const ResolutionEntry *ResolutionEntryForText(std::int32_t type, const QString &text);

// ResolutionUm from the record's Type and Resolution; without an entry it keeps its value.
// True when an entry was found.
bool DeriveResolutionUm(DeviceParameterRecord &record);
