/*
 * Checks how free text from an entry box becomes a number: blanks are skipped, one sign is taken,
 * and digits count up to the first other character. Text without a leading number gives 0, and
 * values beyond 32 bits stop at the nearest limit instead of wrapping. A frame address is the low
 * eight bits of such a number.
 */
#include "params/entry_text.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(LeadingNumberTest, ReadsLikeAtolAndSaturates)
{
    const struct
    {
        const char *text;
        std::int32_t value;
    } cases[] = {
        {"07", 7},
        {"   12abc", 12},
        {"", 0},
        {"- -", 0},
        {"300", 300},
        {"+5", 5},
        {"-3", -3},
        {"12.7", 12},
        {"-250", -250},
        {" \t\n\v\f\r42", 42},
        {"--5", 0},
        {"- 5", 0},
        {"0x1A", 0},
        {"abc12", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {"0000000000000000000000012", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value);
    }
    // Digits of other scripts are no decimal digits here.
    EXPECT_EQ(LeadingNumber(QString::fromUtf8("\u0663\u0664")), 0);
    // The escape takes exactly four hex digits, so this is a no-break space followed by the digit
    // 7.
    EXPECT_EQ(LeadingNumber(QString::fromUtf8("\u00A07")), 0); // no-break space is no blank
}

TEST(FrameAddressTest, TakesTheLowEightBitsOfTheAddressBox)
{
    // 300 is 0x12C and leaves 0x2C, which is 44; -3 ends in 0xFD, which is 253; 256 and -256 both
    // leave 0.
    const struct
    {
        const char *text;
        int address;
    } cases[] = {
        {"07", 7}, {"   12abc", 12}, {"", 0},    {"- -", 0}, {"300", 44},
        {"+5", 5}, {"-3", 253},      {"31", 31}, {"256", 0}, {"-256", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrameAddressOf(QString::fromLatin1(c.text)), c.address);
    }
    EXPECT_EQ(FrameAddressOf(QString()), 0);
}

} // namespace
