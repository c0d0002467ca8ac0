/*
 * Translates between the unit's codes and the operator's texts by searching constant tables, and
 * picks the resolution list by device type. A miss comes back as nullopt, an empty span or
 * nullptr, not as a default code, so callers must check. Resolution entries are returned as
 * pointers into static tables and stay valid for the whole run.
 */
#include "params/code_tables.h"

#include <algorithm>

namespace {
// The last number is the text times 1000: "0.05" gives 50. Codes mean different things per list:
// code 2 is "0.01" here but "0.005" in linearIncremental.
constexpr ResolutionEntry magneticSensor[] = {{0, "0.001", 1}, {1, "0.005", 5}, {2, "0.01", 10},
                                              {3, "0.05", 50}, {4, "0.1", 100}, {5, "0.5", 500},
                                              {6, "1", 1000}};
constexpr ResolutionEntry linearIncremental[] = {
    {0, "0.001", 1}, {1, "0.002", 2},  {2, "0.005", 5}, {3, "0.01", 10},
    {4, "0.02", 20}, {5, "0.025", 25}, {6, "0.04", 40}, {7, "0.05", 50},
    {8, "0.1", 100}, {9, "0.25", 250}, {10, "0.5", 500}};
constexpr ResolutionEntry linearSinCos[] = {{0, "0.005", 5},  {1, "0.01", 10},  {2, "0.02", 20},
                                            {3, "0.025", 25}, {4, "0.04", 40},  {5, "0.05", 50},
                                            {6, "0.1", 100},  {7, "0.25", 250}, {8, "0.5", 500}};
constexpr ResolutionEntry linearAbsolute[] = {
    {0, "0.005", 5}, {1, "0.01", 10}, {2, "0.05", 50}, {3, "0.1", 100}};
} // namespace

// The returned view refers to the entry's own characters and is valid only as long as they are.
std::optional<std::string_view> TextOfCode(CodeTable table, std::int32_t code)
{
    for (const CodeText &entry : table)
        if (entry.code == code)
            return entry.text;
    return std::nullopt;
}

std::optional<std::int32_t> CodeOfText(CodeTable table, std::string_view text)
{
    for (const CodeText &entry : table)
        if (entry.text == text)
            return entry.code;
    return std::nullopt;
}

std::optional<std::int32_t> CodeOfText(CodeTable table, const QString &text)
{
    // The temporary string lives until the search has returned, and only a number leaves.
    return CodeOfText(table, std::string_view(text.toStdString()));
}

std::span<const ResolutionEntry> ResolutionListFor(std::int32_t type)
{
    switch (type) {
    case M_Sens:
        return magneticSensor;
    case M_Incr:
        return linearIncremental;
    case M_1Vpp:
        return linearSinCos;
    case M_SSI:
        return linearAbsolute;
    default:
        // An empty span makes the searches below find nothing, so types without a list need no
        // special case.
        return {};
    }
}

const ResolutionEntry *ResolutionEntryFor(std::int32_t type, std::int32_t code)
{
    // The code is compared with the entries, not used as an index, so a negative or too large one
    // yields nullptr.
    const auto list = ResolutionListFor(type);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [code](const ResolutionEntry &e) { return e.code == code; });
    return found == list.end() ? nullptr : &*found;
}

const ResolutionEntry *ResolutionEntryForText(std::int32_t type, std::string_view text)
{
    const auto list = ResolutionListFor(type);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [text](const ResolutionEntry &e) { return e.text == text; });
    return found == list.end() ? nullptr : &*found;
}

const ResolutionEntry *ResolutionEntryForText(std::int32_t type, const QString &text)
{
    // The result points into the static list, not into the temporary string.
    return ResolutionEntryForText(type, std::string_view(text.toStdString()));
}

// Has to run again after Type or Resolution changes: Resolution 3 gives 50 for M_Sens but 10 for
// M_Incr.
bool DeriveResolutionUm(DeviceParameterRecord &record)
{
    const ResolutionEntry *entry = ResolutionEntryFor(record.Type, record.Resolution);
    if (!entry)
        return false;
    record.ResolutionUm = entry->micrometres;
    return true;
}
