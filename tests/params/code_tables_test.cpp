/*
 * Checks the lookup tables that turn parameter codes into the texts an operator sees, and back
 * again. A miss comes back as nullptr or std::nullopt instead of a number, because 0 is itself a
 * valid code. Resolution lists depend on the device type as well as the code, and the micrometre
 * value in a record is derived from that same pair.
 */
#include "params/code_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceTypeMnemonicTest, NamesTheSevenTypesOnly)
{
    EXPECT_STREQ(DeviceTypeMnemonic(M_Sens), "M_Sens");
    EXPECT_STREQ(DeviceTypeMnemonic(M_SSI), "M_SSI");
    EXPECT_STREQ(DeviceTypeMnemonic(E_Incr), "E_Incr");
    EXPECT_STREQ(DeviceTypeMnemonic(E_SSI), "E_SSI");
    // 7 and -1 lie just outside the types at either end, and both must give nullptr instead of
    // reading beyond the names.
    EXPECT_EQ(DeviceTypeMnemonic(7), nullptr);
    EXPECT_EQ(DeviceTypeMnemonic(-1), nullptr);
}

TEST(CodeTableTest, TextsAndCodesMatchExactly)
{
    EXPECT_EQ(TextOfCode(UnitCodes, 1), "Inch");
    EXPECT_EQ(TextOfCode(OutputCodeCodes, 0), "Bin");
    EXPECT_EQ(TextOfCode(PitchCodes, 5), "50");
    EXPECT_EQ(TextOfCode(PitchCodes, 50), std::nullopt); // the start value is no code
    EXPECT_EQ(TextOfCode(OffOnCodes, 2), std::nullopt);

    EXPECT_EQ(CodeOfText(OutputCodeCodes, QStringLiteral("Gray")), 1);
    EXPECT_EQ(CodeOfText(SsiProtocolCodes, QStringLiteral("Tree")), 1);
    EXPECT_EQ(CodeOfText(UnitCodes, QStringLiteral("Ifrct")), 2);
    EXPECT_EQ(CodeOfText(DirectionCodes, QStringLiteral("down")), std::nullopt);
    // No trimming and no case folding take place, so a trailing blank or small letters are enough
    // to miss.
    EXPECT_EQ(CodeOfText(OffOnCodes, QStringLiteral("ON ")), std::nullopt);
    EXPECT_EQ(CodeOfText(OffOnCodes, QStringLiteral("on")), std::nullopt);
    EXPECT_EQ(CodeOfText(PitchCodes, QStringLiteral("15")), std::nullopt);
    EXPECT_EQ(CodeOfText(PitchCodes, QString()), std::nullopt);
}

TEST(ResolutionTableTest, ACodeMeansWhatTheTypesListSays)
{
    // Code 6 reads as 1, 0.04 or 0.1 depending on the type and has no entry for M_SSI, so a code
    // means nothing without its type. The last column is the text times 1000: 0.04 gives 40.
    const struct
    {
        std::int32_t type, code;
        const char *text; // nullptr: no entry
        std::int32_t micrometres;
    } cases[] = {
        {M_Sens, 6, "1", 1000},   {M_Incr, 6, "0.04", 40},  {M_1Vpp, 6, "0.1", 100},
        {M_SSI, 6, nullptr, 0},   {M_SSI, 9, nullptr, 0},   {M_Incr, 0, "0.001", 1},
        {M_Incr, 10, "0.5", 500}, {M_Incr, 11, nullptr, 0}, {M_Incr, -1, nullptr, 0},
        {E_Incr, 0, nullptr, 0},  {E_SSI, 1, nullptr, 0},   {7, 0, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << c.code);
        const ResolutionEntry *entry = ResolutionEntryFor(c.type, c.code);
        if (!c.text) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text, c.text);
        EXPECT_EQ(entry->micrometres, c.micrometres);
    }
}

TEST(ResolutionTableTest, ListsAreIndexedByPositionAndLookedUpByText)
{
    // Indexed by the type value, so M_Sens must be 0 and the types must follow one another up to
    // E_SSI. The three empty lists at the end are why no code resolves for E_Incr or E_SSI.
    const std::size_t sizes[] = {7, 11, 9, 4, 0, 0, 0};
    for (std::int32_t type = M_Sens; type <= E_SSI; ++type) {
        const auto list = ResolutionListFor(type);
        ASSERT_EQ(list.size(), sizes[type]) << "type " << type;
        // The editor stores the position in the list as the code.
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].code, static_cast<std::int32_t>(i)) << "type " << type;
    }

    EXPECT_EQ(ResolutionEntryForText(M_SSI, QStringLiteral("0.002")), nullptr);
    // The text is second in the list for M_Incr, hence code 1 and 2 micrometres.
    const ResolutionEntry *entry = ResolutionEntryForText(M_Incr, QStringLiteral("0.002"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->code, 1);
    EXPECT_EQ(entry->micrometres, 2);
    EXPECT_EQ(ResolutionEntryForText(M_Incr, QStringLiteral("1")), nullptr);
    EXPECT_EQ(ResolutionEntryForText(E_Incr, QStringLiteral("0.001")), nullptr);
}

TEST(ResolutionTableTest, ResolutionUmChangesOnlyWithAnEntry)
{
    DeviceParameterRecord record;
    // 7 is a marker that both refused derivations have to leave in place; it differs from the 2
    // that the successful one stores.
    record.ResolutionUm = 7;
    record.Type = E_Incr;
    record.Resolution = 0;
    EXPECT_FALSE(DeriveResolutionUm(record));
    EXPECT_EQ(record.ResolutionUm, 7);

    record.Type = M_SSI;
    record.Resolution = 9;
    EXPECT_FALSE(DeriveResolutionUm(record));
    EXPECT_EQ(record.ResolutionUm, 7);

    record.Type = M_Incr;
    record.Resolution = 1;
    EXPECT_TRUE(DeriveResolutionUm(record));
    EXPECT_EQ(record.ResolutionUm, 2);
}

} // namespace
