#pragma once
#include "params/parameter_table.h"

#include <cstdint>
#include <string_view>

// What a value of each parameter may be, for the front ends that take values from people and
// files (px550ctl, profiles): a number in the range its meaning allows, or an entry of its
// list. The window keeps its own editors and sends what they give.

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

struct ParameterLimits
{
    Parameter parameter;
    ValueKind kind;
    std::string_view unit; // what a number counts; empty for a list and the address
    ValueRange meaning;    // numbers: what makes sense; lists: unused
    // A technician's --force may send a value outside `meaning` (a code outside the list)
    // as long as the field carries it. Not for the address: outside 0..31 no one reaches
    // the unit again.
    bool forceable;
    std::string_view why; // the reason for a number's range, for the parameter sheet
};

const ParameterLimits &LimitsOf(Parameter parameter);

// What the unit's field carries, whatever the meaning: a signed 32-bit number, or one byte
// (0..255); the direction travels as 0 or 1 only. Beyond it the unit would store another
// value than the one asked for, so not even --force sends it.
ValueRange FieldRange(Parameter parameter);
