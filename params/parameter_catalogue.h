#pragma once
#include "params/code_tables.h"
#include "params/command_codes.h"
#include "params/device_parameters.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

// The catalogue of the parameters the unit stores, one entry each: its code and the read/set
// pair of commands that carries it, the field of the record it fills, its status-log labels,
// the caption every front end names it by, the device types that have it and what a value may
// be (a number in a range, or an entry of its list). The window's rows (params/row_rules.h) and
// the other front ends (service/ and what sits on it) take these facts from here alone.

enum class Parameter {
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
constexpr int ParameterCount = 21;

// Bit n set: for device type n (0 M_Sens ... 6 E_SSI).
using DeviceTypeSet = std::uint8_t;

constexpr DeviceTypeSet DeviceTypesOf(std::initializer_list<int> types)
{
    DeviceTypeSet set = 0;
    for (int type : types)
        set |= static_cast<DeviceTypeSet>(1u << type);
    return set;
}
inline constexpr DeviceTypeSet AllDeviceTypes =
    DeviceTypesOf({M_Sens, M_Incr, M_1Vpp, M_SSI, E_Incr, E_1Vpp, E_SSI});

// False for a type outside 0..6, whatever the set.
constexpr bool HasDeviceType(DeviceTypeSet set, int deviceType)
{
    return deviceType >= M_Sens && deviceType <= E_SSI && (set >> deviceType) & 1u;
}

// A field of the record seen as a 32-bit number. Storing converts to the field's own width,
// so a signed 8-bit Address receives 200 as -56.
struct ParameterField
{
    std::int32_t (*load)(const DeviceParameterRecord &);
    void (*store)(DeviceParameterRecord &, std::int32_t);
};

namespace detail {
template<typename Record, typename Field> Field FieldTypeOf(Field Record::*);
} // namespace detail

template<auto Member> constexpr ParameterField FieldOf()
{
    using Field = decltype(detail::FieldTypeOf(Member));
    return {[](const DeviceParameterRecord &record) {
                return static_cast<std::int32_t>(record.*Member);
            },
            [](DeviceParameterRecord &record, std::int32_t value) {
                record.*Member = static_cast<Field>(value);
            }};
}

enum class ValueKind {
    Number,
    List, // the entries of a code table (the resolution's depends on the device type)
};

struct ValueRange
{
    std::int64_t low = 0;
    std::int64_t high = 0;
    constexpr bool Holds(std::int64_t value) const { return value >= low && value <= high; }
};

// What a value of a parameter may be, for the front ends that take values from people and
// files (px550ctl, profiles): a number in the range its meaning allows, or an entry of its
// list. The window keeps its own editors and sends what they give.
struct ParameterLimits
{
    ValueKind kind;
    std::string_view unit; // what a number counts; empty for a list and the address
    ValueRange meaning;    // numbers: what makes sense; lists: unused
    // A technician's --force may send a value outside `meaning` (a code outside the list)
    // as long as the field carries it. Not for the address: outside 0..31 no one reaches
    // the unit again.
    bool forceable;
    std::string_view why; // the reason for a number's range, for the parameter sheet
};

// One parameter. Its wire behaviour (layout, what a set sends, how a read reply is checked)
// comes from the command code table, and the command's code ("PPR") names the parameter in
// files, on the command line and on the plant's faces. A label is the text before "...   OK"
// or "...   FAIL".
struct ParameterEntry
{
    Parameter id;
    const CommandCodeEntry &command;
    ParameterField field;
    const char *readLabel;
    const char *setLabel;
    const char *caption; // the window's caption of its row ("PPr", "Mod 360"); "Address"
    DeviceTypeSet types; // the device types that have it
    // A list's entries. The device type's are its mnemonics and the resolution's depend on the
    // unit's type: ListEntries has them all.
    CodeTable codes;
    ParameterLimits limits;
};

namespace catalogue_detail {
using P = Parameter;
using Record = DeviceParameterRecord;
using K = ValueKind;

constexpr DeviceTypeSet All = AllDeviceTypes;
constexpr DeviceTypeSet Ssi = DeviceTypesOf({M_SSI, E_SSI});
constexpr DeviceTypeSet Encoders = DeviceTypesOf({E_Incr, E_1Vpp, E_SSI});
constexpr DeviceTypeSet IncrementalEncoders = DeviceTypesOf({E_Incr, E_1Vpp});
constexpr DeviceTypeSet Linear = DeviceTypesOf({M_Sens, M_Incr, M_1Vpp, M_SSI});
constexpr DeviceTypeSet ZeroSignal = DeviceTypesOf({M_Incr, M_1Vpp, E_Incr, E_1Vpp});
constexpr DeviceTypeSet Pitched = DeviceTypesOf({M_Sens, M_1Vpp}); // they read a tape's pitch
constexpr DeviceTypeSet AbsoluteLinear = DeviceTypesOf({M_SSI});
constexpr DeviceTypeSet AbsoluteEncoder = DeviceTypesOf({E_SSI});

constexpr std::int64_t Int32Low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32High = std::numeric_limits<std::int32_t>::max();
constexpr ValueRange Any{Int32Low, Int32High};
constexpr ValueRange Positive{1, Int32High};

// Scales and counts (pulses, turns, steps, the display value of a turn) of zero or below
// would leave the unit nothing to count or divide by; positions (preset, limits, offset) may
// be anywhere a signed count reaches. The display shows at most three decimals.
constexpr ParameterLimits CountOrScale(std::string_view unit)
{
    return {K::Number, unit, Positive, true,
            "a count or scale: zero or less leaves nothing to count"};
}
constexpr ParameterLimits DisplayValue{K::Number, "display value", Any, true,
                                       "a display value: anywhere a signed 32-bit count reaches"};
constexpr ParameterLimits ListEntry{K::List, "", {}, true, ""};

// Each entry on two lines: id, command, field, status-log labels; caption, device types, code
// table, limits.
// clang-format off
inline constexpr std::array<ParameterEntry, ParameterCount> Catalogue{{
    {P::Address,           CommandEntry("ADR"), FieldOf<&Record::Address>(),           "Reading Address\t",   "Setting Address\t",
     "Address",   All,                 {},               {K::Number, "", {0, 31}, false, "bus addresses 00..31; outside them no one reaches the unit again"}},
    // The device-type read text has no tab; the operator has always seen it so.
    {P::DeviceType,        CommandEntry("DEV"), FieldOf<&Record::Type>(),              "Reading Device type", "Setting Device type\t",
     "D_type",    All,                 {},               ListEntry},
    {P::Unit,              CommandEntry("UNI"), FieldOf<&Record::Unit>(),              "Reading Unit\t",      "Setting Unit\t",
     "Unit",      All,                 UnitCodes,        ListEntry},
    {P::PulsesPerRev,      CommandEntry("PPR"), FieldOf<&Record::PulsesPerRev>(),      "Reading PPR\t",       "Setting PPR\t",
     "PPr",       Encoders,            {},               CountOrScale("pulses/turn")},
    {P::DistancePerRev,    CommandEntry("DST"), FieldOf<&Record::DistancePerRev>(),    "Reading Dist_r\t",    "Setting Dist_r\t",
     "Dist_r",    Encoders,            {},               CountOrScale("display value/turn")},
    {P::Modulo360,         CommandEntry("360"), FieldOf<&Record::Modulo360>(),         "Reading Mod 360\t",   "Setting Mod 360\t",
     "Mod 360",   IncrementalEncoders, OffOnCodes,       ListEntry},
    {P::Direction,         CommandEntry("DIR"), FieldOf<&Record::Direction>(),         "Reading Dir\t",       "Setting Dir\t",
     "Dir",       All,                 DirectionCodes,   ListEntry},
    {P::Decimals,          CommandEntry("DEC"), FieldOf<&Record::Decimals>(),          "Reading Decimals\t",  "Setting Decimals\t",
     "Decimals",  Encoders,            {},               {K::Number, "digits", {0, 3}, true, "the display shows 0 to 3 decimals, as the window's list offers"}},
    {P::Preset,            CommandEntry("REF"), FieldOf<&Record::Preset>(),            "Reading Preset\t",    "Setting Preset\t",
     "Preset",    All,                 {},               DisplayValue},
    {P::LimitPlus,         CommandEntry("LIP"), FieldOf<&Record::LimitPlus>(),         "Reading Limit_p\t",   "Setting Limit_p\t",
     "Limit_P",   All,                 {},               DisplayValue},
    {P::LimitMinus,        CommandEntry("LIM"), FieldOf<&Record::LimitMinus>(),        "Reading Limit_n\t",   "Setting Limit_n\t",
     "Limit_N",   All,                 {},               DisplayValue},
    {P::Offset,            CommandEntry("OFF"), FieldOf<&Record::Offset>(),            "Reading Offset\t",    "Setting Offset\t",
     "Offset",    All,                 {},               DisplayValue},
    {P::EnableZero,        CommandEntry("ETZ"), FieldOf<&Record::EnableZero>(),        "Reading Enable 0\t",  "Setting Enable 0\t",
     "Enable 0",  ZeroSignal,          OffOnCodes,       ListEntry},
    {P::EnablePresetInput, CommandEntry("EIN"), FieldOf<&Record::EnablePresetInput>(), "Reading Enable IN\t", "Setting Enable IN\t",
     "Enable IN", All,                 OffOnCodes,       ListEntry},
    {P::SsiFormat,         CommandEntry("FOR"), FieldOf<&Record::SsiFormat>(),         "Reading Format\t",    "Setting Format\t",
     "Format",    Ssi,                 SsiFormatCodes,   ListEntry},
    {P::Turns,             CommandEntry("REV"), FieldOf<&Record::Turns>(),             "Reading N_turns\t",   "Setting N_turns\t",
     "N_turns",   AbsoluteEncoder,     {},               CountOrScale("turns")},
    {P::SsiProtocol,       CommandEntry("PRO"), FieldOf<&Record::SsiProtocol>(),       "Reading Prtcl\t",     "Setting Prtcl\t",
     "Prtcl",     AbsoluteEncoder,     SsiProtocolCodes, ListEntry},
    {P::OutputCode,        CommandEntry("COD"), FieldOf<&Record::OutputCode>(),        "Reading Code\t",      "Setting Code\t",
     "Code",      Ssi,                 OutputCodeCodes,  ListEntry},
    {P::Pitch,             CommandEntry("PIT"), FieldOf<&Record::Pitch>(),             "Reading Pitch\t",     "Setting Pitch\t",
     "Pitch",     Pitched,             PitchCodes,       ListEntry},
    {P::Resolution,        CommandEntry("RES"), FieldOf<&Record::Resolution>(),        "Reading Res\t",       "Setting Res\t",
     "Res",       Linear,              {},               {K::List, "", {}, true, "the list of the unit's device type; the rotary types have none"}},
    {P::MaxSteps,          CommandEntry("STE"), FieldOf<&Record::MaxSteps>(),          "Reading Steps\t",     "Setting Steps\t",
     "Steps",     AbsoluteLinear,      {},               CountOrScale("steps")},
}};
// clang-format on
} // namespace catalogue_detail

inline constexpr const std::array<ParameterEntry, ParameterCount> &ParameterCatalogue =
    catalogue_detail::Catalogue;

constexpr const ParameterEntry &ParameterOf(Parameter id)
{
    return ParameterCatalogue[static_cast<std::size_t>(id)];
}

constexpr const ParameterLimits &LimitsOf(Parameter parameter)
{
    return ParameterOf(parameter).limits;
}

// What the unit's field carries, whatever the meaning: a signed 32-bit number, or one byte
// (0..255); the direction travels as 0 or 1 only. Beyond it the unit would store another
// value than the one asked for, so not even --force sends it.
ValueRange FieldRange(Parameter parameter);

// True when a unit of `deviceType` has the parameter. Every unit has an address, even one that
// reports a type outside 0..6; such a unit has none of the other parameters.
bool DeviceTypeHas(int deviceType, Parameter parameter);

// The entries a list parameter's value may be for a unit of `deviceType`, in the list's order:
// its code table, the device types' mnemonics, or the resolutions of the type (none for the
// rotary types). Empty for a number.
std::vector<CodeText> ListEntries(Parameter parameter, int deviceType);

// The order in which a unit's settings are set, a profile lists them and the window's set-all
// presses its rows. The address and the device type are set on their own.
inline constexpr Parameter ParameterSetOrder[] = {
    Parameter::SsiFormat,         Parameter::PulsesPerRev, Parameter::Turns,
    Parameter::SsiProtocol,       Parameter::MaxSteps,     Parameter::Pitch,
    Parameter::Resolution,        Parameter::OutputCode,   Parameter::DistancePerRev,
    Parameter::Modulo360,         Parameter::Unit,         Parameter::EnableZero,
    Parameter::Direction,         Parameter::Decimals,     Parameter::Preset,
    Parameter::LimitPlus,         Parameter::LimitMinus,   Parameter::Offset,
    Parameter::EnablePresetInput,
};
