/*
 * Checks the table that describes the serial commands: their codes, their data layouts and how
 * request and reply values are formed. A parameter that can be both read and set is one entry with
 * a three-character code, and a leading T or R picks the direction. RequestCommand builds the four
 * characters to send, and FindCommand has to lead from them back to the same entry.
 */
#include "params/command_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandCodeTableTest, FindsEveryCommandTheProgramSendsAndNoOther)
{
    // RPOS, RVER and TRLA are the opposite directions of commands that exist one way only, so
    // swapping the prefix must not find them. XPPR has a wrong prefix, TPP and TPPRX a wrong
    // length, and tppr the wrong case.
    const struct
    {
        const char *command;
        const char *code; // of the entry found; nullptr: no such command
    } cases[] = {
        {"TPPR", "PPR"},   {"RPPR", "PPR"},    {"T360", "360"},   {"RDIR", "DIR"},
        {"TPOS", "TPOS"},  {"ZERO", "ZERO"},   {"TVER", "TVER"},  {"RRLA", "RRLA"},
        {"STAR", "STAR"},  {"STOP", "STOP"},   {"TINX", "TINX"},  {"RPOS", nullptr},
        {"RVER", nullptr}, {"TRLA", nullptr},  {"XPPR", nullptr}, {"TPP", nullptr},
        {"tppr", nullptr}, {"TPPRX", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const CommandCodeEntry *entry = FindCommand(c.command);
        if (!c.code) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->code, c.code);
    }
}

TEST(CommandCodeTableTest, DescribesHowEachValueTravels)
{
    EXPECT_EQ(FindCommand("RPPR")->layout, DataLayout::Bits32);
    EXPECT_EQ(FindCommand("RADR")->layout, DataLayout::Bits8);
    EXPECT_EQ(FindCommand("RDIR")->request, RequestData::OneIfFieldNonZero);
    EXPECT_EQ(FindCommand("TDIR")->reply, ReplyData::ZeroOrOne);
    EXPECT_EQ(FindCommand("TETZ")->reply, ReplyData::OneIfNonZero);
    EXPECT_EQ(FindCommand("TEIN")->reply, ReplyData::OneIfNonZero);
    EXPECT_EQ(FindCommand("TFOR")->reply, ReplyData::ZeroOrOne);
    EXPECT_EQ(FindCommand("TVER")->layout, DataLayout::TwoBytes);
    EXPECT_EQ(FindCommand("STAR")->request, RequestData::CycleTime);

    for (const CommandCodeEntry &entry : CommandCodeTable) {
        SCOPED_TRACE(std::string(entry.code));
        // A pair is named by its parameter code, anything else by all four characters.
        EXPECT_EQ(entry.code.size(), entry.direction == CommandDirection::ReadSet ? 3u : 4u);
        const bool set = entry.direction == CommandDirection::ReadSet;
        const CommandCode sent = RequestCommand(entry, set);
        // Addresses are compared, not contents, so an earlier entry answering to the same command
        // would fail here. The explicit length 4 means the characters need no terminator.
        EXPECT_EQ(FindCommand(std::string_view(sent.data(), 4)), &entry);
    }
    const CommandCode read = RequestCommand(*FindCommand("RPPR"), false);
    EXPECT_EQ(std::string_view(read.data(), 4), "TPPR");
}

} // namespace
