#include "service/parameter_values.h"

#include <gtest/gtest.h>

namespace {

// Values as a person writes them on the command line or in a profile, against what each
// parameter can hold. Expected codes are those of the window's lists; ranges as chosen in
// docs/parameters.md.
TEST(ParameterValuesTest, ValuesOutsideTheirParameterAreRefusedAndForceSendsOnlyWhatFits)
{
    const struct
    {
        const char *code;
        int type;
        const char *text;
        bool force;
        std::optional<std::int32_t> value;
        const char *error; // a part of the reason; with "--force" when forcing would send it
    } cases[] = {
        {"PPR", E_Incr, "2048", false, 2048, ""},
        {"PPR", E_Incr, "0", false, {}, "out of range 1..2147483647 (--force sends it anyway)"},
        {"PPR", E_Incr, "-5", false, {}, "out of range 1..2147483647 (--force"},
        {"PPR", E_Incr, "0", true, 0, ""},
        // Forced, the limit said is the field's.
        {"PPR",
         E_Incr,
         "2147483648",
         true,
         {},
         "out of range -2147483648..2147483647, even with --force"},
        {"PPR", E_Incr, "12.7", false, {}, "must be a whole number"},
        {"PPR", E_Incr, "", false, {}, "must be a whole number"},
        {"DEC", E_Incr, "3", false, 3, ""},
        {"DEC", E_Incr, "9", false, {}, "out of range 0..3 (--force sends it anyway)"},
        {"DEC", E_Incr, "9", true, 9, ""},
        {"DEC", E_Incr, "300", true, {}, "out of range 0..255, even with --force"}, // one byte
        {"REF", E_Incr, "-2147483648", false, -2147483648, ""},
        {"REV", E_SSI, "0", false, {}, "out of range 1..2147483647 (--force"},
        {"STE", M_SSI, "-1", false, {}, "out of range 1..2147483647 (--force"},
        {"DST", E_Incr, "0", false, {}, "out of range 1..2147483647 (--force"},
        {"DIR", E_Incr, "down", false, 1, ""},
        {"DIR", E_Incr, "Sideways", false, {}, "must be one of Up, Down"},
        {"DIR", E_Incr, "2", true, {}, "must be one of Up, Down"}, // travels as 0 or 1 only
        {"UNI", E_Incr, "3", false, {}, "must be one of Dec, Inch, Ifrct (--force sends code 3"},
        {"UNI", E_Incr, "3", true, 3, ""},
        {"UNI", E_Incr, "256", true, {}, "must be one of Dec, Inch, Ifrct"},
        {"ADR", E_Incr, "31", false, 31, ""},
        {"ADR", E_Incr, "32", true, {}, "out of range 0..31"},
        {"DEV", E_Incr, "e_ssi", false, E_SSI, ""},
        {"DEV", E_Incr, "7", false, {}, "E_SSI (--force sends code 7 anyway)"},
        // A list text wins over another entry's code: "1" is 1 mm (code 6), not code 1.
        {"RES", M_Sens, "1", false, 6, ""},
        {"RES", M_Incr, "0.002", false, 1, ""},
        {"RES", M_SSI, "0.002", false, {}, "must be one of 0.005, 0.01, 0.05, 0.1"},
        {"RES", E_SSI, "0.01", false, {}, "E_SSI has no such list"},
        {"PIT", M_Sens, "50", false, 5, ""},
        {"PIT", M_Sens, "15", false, {}, "must be one of 10, 20, 25, 32, 40, 50 (--force"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + "=" + c.text + (c.force ? " --force" : ""));
        const auto info = ParameterOfCode(QString::fromLatin1(c.code));
        ASSERT_TRUE(info);
        QString error;
        const auto value =
            ParseParameterValue(*info, c.type, QString::fromLatin1(c.text), &error, c.force);
        EXPECT_EQ(value, c.value);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        // Force is offered only where it would send the value.
        if (!c.value && !QByteArray(c.error).contains("--force"))
            EXPECT_FALSE(error.contains(QStringLiteral("--force"))) << error.toStdString();
    }
}

// Every list parameter has its entries and every number its range, inside what its field
// carries: a parameter added to one table and not the other shows here.
TEST(ParameterValuesTest, EveryParameterIsEitherAListWithEntriesOrANumberWithARange)
{
    for (const std::string &code : ParameterCodes()) {
        SCOPED_TRACE(code);
        const ParameterInfo info = *ParameterOfCode(QString::fromStdString(code));
        const ParameterLimits &limits = LimitsOf(info.parameter);
        bool anyItems = false;
        for (int type = M_Sens; type <= E_SSI; ++type)
            anyItems = anyItems || !ListItems(info, type).empty();
        EXPECT_EQ(anyItems, limits.kind == ValueKind::List);
        if (limits.kind == ValueKind::Number) {
            EXPECT_LE(limits.meaning.low, limits.meaning.high);
            EXPECT_TRUE(FieldRange(info.parameter).Holds(limits.meaning.low));
            EXPECT_TRUE(FieldRange(info.parameter).Holds(limits.meaning.high));
        }
    }
}

} // namespace
