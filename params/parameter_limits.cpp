/*
 * Answers two separate questions about a value: whether it makes sense for a parameter, and
 * whether the unit's field can carry it at all. The first answer is read from a constant table
 * indexed by the parameter's enum value, whose order is checked while compiling. The second is
 * worked out from the parameter's entry in the command table, so it follows the wire format and
 * not the meaning. A number can therefore fit the field and still fall outside its meaning, as 7
 * does for the decimals.
 */
#include "params/parameter_limits.h"

#include <array>
#include <limits>

namespace {

using P = Parameter;
// Bounds are held in 64 bits so that an entry just past the 32-bit range, such as 2147483648, can
// be compared and refused instead of wrapping to a negative number first.
constexpr std::int64_t Int32Low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32High = std::numeric_limits<std::int32_t>::max();
constexpr ValueRange Any{Int32Low, Int32High};
constexpr ValueRange Positive{1, Int32High};
// Both bounds default to 0, so this is not an empty range: Holds(0) is true. Look at the kind
// before the range, because list rows carry this placeholder.
constexpr ValueRange NoRange{};

// Scales and counts (pulses, turns, steps, the display value of a turn) of zero or below
// would leave the unit nothing to count or divide by; positions (preset, limits, offset) may
// be anywhere a signed count reaches. The display shows at most three decimals.
constexpr std::string_view AtLeastOne = "a count or scale: zero or less leaves nothing to count";
constexpr std::string_view AnyPosition = "a display value: anywhere a signed 32-bit count reaches";
// clang-format off
constexpr std::array<ParameterLimits, ParameterCount> Limits{{
    {P::Address,           ValueKind::Number, "",                   {0, 31}, false, "bus addresses 00..31; outside them no one reaches the unit again"},
    {P::DeviceType,        ValueKind::List,   "",                   NoRange, true, ""},
    {P::Unit,              ValueKind::List,   "",                   NoRange, true, ""},
    {P::PulsesPerRev,      ValueKind::Number, "pulses/turn",        Positive, true, AtLeastOne},
    {P::DistancePerRev,    ValueKind::Number, "display value/turn", Positive, true, AtLeastOne},
    {P::Modulo360,         ValueKind::List,   "",                   NoRange, true, ""},
    {P::Direction,         ValueKind::List,   "",                   NoRange, true, ""},
    {P::Decimals,          ValueKind::Number, "digits",             {0, 3}, true, "the display shows 0 to 3 decimals, as the window's list offers"},
    {P::Preset,            ValueKind::Number, "display value",      Any, true, AnyPosition},
    {P::LimitPlus,         ValueKind::Number, "display value",      Any, true, AnyPosition},
    {P::LimitMinus,        ValueKind::Number, "display value",      Any, true, AnyPosition},
    {P::Offset,            ValueKind::Number, "display value",      Any, true, AnyPosition},
    {P::EnableZero,        ValueKind::List,   "",                   NoRange, true, ""},
    {P::EnablePresetInput, ValueKind::List,   "",                   NoRange, true, ""},
    {P::SsiFormat,         ValueKind::List,   "",                   NoRange, true, ""},
    {P::Turns,             ValueKind::Number, "turns",              Positive, true, AtLeastOne},
    {P::SsiProtocol,       ValueKind::List,   "",                   NoRange, true, ""},
    {P::OutputCode,        ValueKind::List,   "",                   NoRange, true, ""},
    {P::Pitch,             ValueKind::List,   "",                   NoRange, true, ""},
    {P::Resolution,        ValueKind::List,   "",                   NoRange, true, "the list of the unit's device type; the rotary types have none"},
    {P::MaxSteps,          ValueKind::Number, "steps",              Positive, true, AtLeastOne},
}};
// clang-format on

constexpr bool LimitsFollowIds()
{
    // A forgotten row is caught too: std::array fills the tail with zeroed rows whose id is
    // Address, which cannot match the last index.
    for (int i = 0; i < ParameterCount; ++i)
        if (static_cast<int>(Limits[i].parameter) != i)
            return false;
    return true;
}
static_assert(LimitsFollowIds(), "LimitsOf indexes the table by parameter");

} // namespace

// The index is not checked, so the argument must be a real enumerator. The reference points into a
// constant table and stays valid for the whole run.
const ParameterLimits &LimitsOf(Parameter parameter)
{
    return Limits[static_cast<std::size_t>(parameter)];
}

ValueRange FieldRange(Parameter parameter)
{
    const CommandCodeEntry &command = ParameterOf(parameter).command;
    // The 0 or 1 case is tested first because it is the narrowest and holds whatever the layout; a
    // later test would let a wider range win.
    if (command.request == RequestData::OneIfFieldNonZero)
        return {0, 1};
    if (command.layout == DataLayout::Bits8)
        return {0, 255};
    return Any;
}
