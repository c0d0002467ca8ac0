/*
 * Ties each stored parameter to its wire command, its field in the device record and its
 * status-log labels, so that generic code can exchange any of them from the id alone. ParameterOf
 * turns an id into its entry; the entry's command describes the exchange, and its field loads or
 * stores the value as a 32-bit number whatever the member's real type. The enum order, the count
 * and the table order have to agree, because the lookup is a plain array index. A compile-time
 * check enforces this.
 */
#pragma once
#include "params/command_codes.h"
#include "params/device_parameters.h"

#include <array>
#include <cstdint>

// The parameters the unit stores, each exchanged by one read/set pair of commands.
enum class Parameter {
    // The enumerators serve as array indexes counted from 0, here and in the limits table. A new
    // one needs its row at the same position in both tables, and a higher ParameterCount.
    Address,
    DeviceType,
    Unit,
    PulsesPerRev,
    DistancePerRev,
    Modulo360,
    Direction,
    Decimals,
    Preset,
    LimitPlus,
    LimitMinus,
    Offset,
    EnableZero,
    EnablePresetInput,
    SsiFormat,
    Turns,
    SsiProtocol,
    OutputCode,
    Pitch,
    Resolution,
    MaxSteps,
};
// Kept by hand: it sizes the tables and bounds their order checks, so it must equal the number of
// enumerators above.
constexpr int ParameterCount = 21;

// A field of the record seen as a 32-bit number. Storing converts to the field's own width,
// so a signed 8-bit Address receives 200 as -56.
struct ParameterField
{
    // Widening keeps the sign: an 8-bit field holding -56 loads as -56, not as 200.
    std::int32_t (*load)(const DeviceParameterRecord &);
    // Does not report a value that the field cannot hold, so a load straight after a store may
    // return another number. Check the range beforehand where that matters.
    void (*store)(DeviceParameterRecord &, std::int32_t);
};

namespace detail {
// Declared without a body because it is used only inside decltype, where nothing is called. It
// lets the compiler name the type of the field behind a member pointer.
template<typename Record, typename Field> Field FieldTypeOf(Field Record::*);
} // namespace detail

// The member is a template argument and not a function argument, so the two lambdas capture
// nothing and convert to the plain function pointers of ParameterField. Each field gets its own
// pair, fixed while compiling.
template<auto Member> constexpr ParameterField FieldOf()
{
    using Field = decltype(detail::FieldTypeOf(Member));
    return {[](const DeviceParameterRecord &record) {
                return static_cast<std::int32_t>(record.*Member);
            },
            [](DeviceParameterRecord &record, std::int32_t value) {
                // The explicit cast makes the conversion to the field's type deliberate; the same
                // line serves the 8-bit fields and the wider ones.
                record.*Member = static_cast<Field>(value);
            }};
}

// One parameter: its wire behaviour (layout, what a set sends, how a read reply is checked)
// comes from the command code table; the entry adds the field and the status-log texts. A
// label is the text before "...   OK" or "...   FAIL".
struct ParameterEntry
{
    Parameter id;
    // Refers to the command table's own entry instead of copying it, so both tables agree on the
    // wire behaviour. That entry needs static storage, or this table could not be constexpr.
    const CommandCodeEntry &command;
    ParameterField field;
    const char *readLabel;
    const char *setLabel;
};

// clang-format off
inline constexpr std::array<ParameterEntry, ParameterCount> ParameterTable{{
    {Parameter::Address,           CommandEntry("ADR"), FieldOf<&DeviceParameterRecord::Address>(),           "Reading Address\t",   "Setting Address\t"},
    // The device-type read text has no tab; the operator has always seen it so.
    {Parameter::DeviceType,        CommandEntry("DEV"), FieldOf<&DeviceParameterRecord::Type>(),              "Reading Device type", "Setting Device type\t"},
    {Parameter::Unit,              CommandEntry("UNI"), FieldOf<&DeviceParameterRecord::Unit>(),              "Reading Unit\t",      "Setting Unit\t"},
    {Parameter::PulsesPerRev,      CommandEntry("PPR"), FieldOf<&DeviceParameterRecord::PulsesPerRev>(),      "Reading PPR\t",       "Setting PPR\t"},
    {Parameter::DistancePerRev,    CommandEntry("DST"), FieldOf<&DeviceParameterRecord::DistancePerRev>(),    "Reading Dist_r\t",    "Setting Dist_r\t"},
    {Parameter::Modulo360,         CommandEntry("360"), FieldOf<&DeviceParameterRecord::Modulo360>(),         "Reading Mod 360\t",   "Setting Mod 360\t"},
    {Parameter::Direction,         CommandEntry("DIR"), FieldOf<&DeviceParameterRecord::Direction>(),         "Reading Dir\t",       "Setting Dir\t"},
    {Parameter::Decimals,          CommandEntry("DEC"), FieldOf<&DeviceParameterRecord::Decimals>(),          "Reading Decimals\t",  "Setting Decimals\t"},
    {Parameter::Preset,            CommandEntry("REF"), FieldOf<&DeviceParameterRecord::Preset>(),            "Reading Preset\t",    "Setting Preset\t"},
    {Parameter::LimitPlus,         CommandEntry("LIP"), FieldOf<&DeviceParameterRecord::LimitPlus>(),         "Reading Limit_p\t",   "Setting Limit_p\t"},
    {Parameter::LimitMinus,        CommandEntry("LIM"), FieldOf<&DeviceParameterRecord::LimitMinus>(),        "Reading Limit_n\t",   "Setting Limit_n\t"},
    {Parameter::Offset,            CommandEntry("OFF"), FieldOf<&DeviceParameterRecord::Offset>(),            "Reading Offset\t",    "Setting Offset\t"},
    {Parameter::EnableZero,        CommandEntry("ETZ"), FieldOf<&DeviceParameterRecord::EnableZero>(),        "Reading Enable 0\t",  "Setting Enable 0\t"},
    {Parameter::EnablePresetInput, CommandEntry("EIN"), FieldOf<&DeviceParameterRecord::EnablePresetInput>(), "Reading Enable IN\t", "Setting Enable IN\t"},
    {Parameter::SsiFormat,         CommandEntry("FOR"), FieldOf<&DeviceParameterRecord::SsiFormat>(),         "Reading Format\t",    "Setting Format\t"},
    {Parameter::Turns,             CommandEntry("REV"), FieldOf<&DeviceParameterRecord::Turns>(),             "Reading N_turns\t",   "Setting N_turns\t"},
    {Parameter::SsiProtocol,       CommandEntry("PRO"), FieldOf<&DeviceParameterRecord::SsiProtocol>(),       "Reading Prtcl\t",     "Setting Prtcl\t"},
    {Parameter::OutputCode,        CommandEntry("COD"), FieldOf<&DeviceParameterRecord::OutputCode>(),        "Reading Code\t",      "Setting Code\t"},
    {Parameter::Pitch,             CommandEntry("PIT"), FieldOf<&DeviceParameterRecord::Pitch>(),             "Reading Pitch\t",     "Setting Pitch\t"},
    {Parameter::Resolution,        CommandEntry("RES"), FieldOf<&DeviceParameterRecord::Resolution>(),        "Reading Res\t",       "Setting Res\t"},
    {Parameter::MaxSteps,          CommandEntry("STE"), FieldOf<&DeviceParameterRecord::MaxSteps>(),          "Reading Steps\t",     "Setting Steps\t"},
}};
// clang-format on

constexpr bool ParameterTableFollowsIds()
{
    // Compares each entry's id with its position. Two swapped rows, or a missing one, stop the
    // build instead of sending one parameter's command with another's field.
    for (int i = 0; i < ParameterCount; ++i)
        if (static_cast<int>(ParameterTable[i].id) != i)
            return false;
    return true;
}
static_assert(ParameterTableFollowsIds(), "ParameterOf indexes the table by id");

// Usable in constant expressions, where a bad id fails to compile. At run time the index is not
// checked, so a number cast to Parameter must lie in 0 to ParameterCount - 1.
constexpr const ParameterEntry &ParameterOf(Parameter id)
{
    return ParameterTable[static_cast<std::size_t>(id)];
}
