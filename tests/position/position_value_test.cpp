// The number a display shows, as a message or a register carries it: exactly the digits of the
// text, never the text read back.
#include "params/device_parameters.h"
#include "position/unit_display.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct ValueCase
{
    const char *what;
    UnitDisplay display;
    std::int64_t count;
    std::optional<ScaledNumber> number;
    std::optional<double> value;
};

TEST(PositionValue, IsTheShownDigitsOverTheirPowerOfTen)
{
    // Worked by hand from the display rules.
    const ValueCase cases[] = {
        // 12345 µm at 10 µm: 1234.5 hundredths of a millimetre, rounded away from zero.
        {"mm, two decimals",
         {.type = M_Sens, .unit = 0, .resolutionUm = 10},
         12345,
         ScaledNumber{1235, 2},
         12.35},
        {"mm of an encoder, two decimals",
         {.type = E_Incr, .unit = 0, .decimals = 2},
         -12345,
         ScaledNumber{-12345, 2},
         -123.45},
        // 100000 µm / 25.4 = 3.93700787 in, four decimals.
        {"inch", {.type = M_Sens, .unit = 1}, 100000, ScaledNumber{39370, 4}, 3.937},
        // Shown "3 . 59 . 64"; its number is the decimal inch display's.
        {"inch fraction", {.type = M_Sens, .unit = 2}, 100000, ScaledNumber{39370, 4}, 3.937},
        {"inch fraction, negative",
         {.type = E_SSI, .unit = 2, .decimals = 2},
         -15113,
         ScaledNumber{-5950, 3},
         -5.95},
        // -90 tenths of a degree fold into the turn: 351.0 degrees.
        {"degrees",
         {.type = E_Incr, .unit = 0, .decimals = 1, .modulo360 = 1},
         -90,
         ScaledNumber{3510, 1},
         351.0},
        // -1 / 25.4 in = -0.039 in, shown with one decimal: "0.0".
        {"negative rounding to zero", {.type = E_Incr, .unit = 1}, -1, ScaledNumber{0, 1}, 0.0},
        {"overflow", {.type = E_Incr, .unit = 0}, 100000000, std::nullopt, std::nullopt},
        {"underflow", {.type = M_Sens, .unit = 2}, -100000000, std::nullopt, std::nullopt},
        {"unknown type", {.type = -1, .unit = 0}, 5, std::nullopt, std::nullopt},
        {"unknown unit", {.type = E_Incr, .unit = 3}, 5, std::nullopt, std::nullopt},
    };
    for (const ValueCase &c : cases) {
        EXPECT_EQ(PositionTextFor(c.display, c.count, DecimalPoint::Dot).number, c.number)
            << c.what;
        const std::optional<double> value = PositionValue(c.display, c.count);
        EXPECT_EQ(value, c.value) << c.what;
        if (value && *value == 0)
            EXPECT_FALSE(std::signbit(*value)) << c.what << ": a signed zero";
    }
}

} // namespace
