#pragma once
#include "position/position_format.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>

// Hand-worked examples: selectors, a count and the exact text expected.
struct PositionExample
{
    PositionSelectors selectors;
    std::int64_t count;
    const char *text;
};

// Linear sensors (types 0 to 3) are selected by resolution.
inline PositionSelectors Linear(std::int32_t unit, std::int32_t type, std::int32_t resolutionUm,
                                const char *separator = ".")
{
    return {unit, type, resolutionUm, 0, 0, separator};
}

// Rotary encoders (types 4 to 6) by decimals and the 360 module.
inline PositionSelectors Rotary(std::int32_t unit, std::int32_t type, std::int32_t decimals,
                                std::int32_t modulo360 = 0, const char *separator = ".")
{
    return {unit, type, 1, decimals, modulo360, separator};
}

inline void ExpectExamples(std::initializer_list<PositionExample> examples, PositionOutcome outcome)
{
    for (const PositionExample &example : examples) {
        const PositionText result = ConvertPosition(example.count, example.selectors);
        const PositionSelectors &s = example.selectors;
        EXPECT_EQ(result.text, example.text)
            << "count " << example.count << " unit " << s.unit << " type " << s.type
            << " resolutionUm " << s.resolutionUm << " decimals " << s.decimals << " modulo360 "
            << s.modulo360;
        EXPECT_EQ(result.outcome, outcome) << "count " << example.count;
    }
}
