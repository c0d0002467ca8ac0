// The rows the change history makes from what a write came to. Expected texts are those of the
// window's lists ("Up", "Down") and the numbers as sent; outcomes as the rows have always said
// them for each kind of write.
#include "service/history/history_rows.h"

#include <gtest/gtest.h>

namespace {

HistoryEntry Common()
{
    HistoryEntry common;
    common.program = QStringLiteral("px550ctl 1.0");
    common.line = QStringLiteral("/dev/ttyUSB0");
    common.address = 5;
    common.reason = QStringLiteral("new encoder");
    return common;
}

ParameterInfo Info(const char *code)
{
    return *ParameterOfCode(QString::fromLatin1(code));
}

ParameterReply Reply(bool ok, std::int32_t value = 0)
{
    ParameterReply reply;
    reply.ok = ok;
    reply.value = value;
    return reply;
}

TEST(HistoryRowsTest, AParameterSetSaysWhatTheUnitEchoedAndHolds)
{
    const struct
    {
        const char *code;
        std::optional<std::int32_t> before;
        std::int32_t sent;
        bool echoed;
        std::optional<ParameterReply> readBack; // none: not asked
        std::optional<QString> beforeText, sentText, readBackText;
        QString outcome;
    } cases[] = {
        // The window's sets read nothing back.
        {"DIR", 0, 1, true, std::nullopt, "Up", "Down", std::nullopt, HistoryOutcome::Set},
        {"DIR", 0, 1, false, std::nullopt, "Up", "Down", std::nullopt, HistoryOutcome::Failed},
        {"PPR", 1024, 2048, true, Reply(true, 2048), "1024", "2048", "2048",
         HistoryOutcome::Verified},
        {"PPR", 1024, 2048, true, Reply(true, 4096), "1024", "2048", "4096",
         HistoryOutcome::Differs},
        // Echoed, and the read-back had no answer: set, no more is known.
        {"PPR", 1024, 2048, true, Reply(false), "1024", "2048", std::nullopt, HistoryOutcome::Set},
        // No matching echo is a failure, whatever the unit holds afterwards.
        {"PPR", std::nullopt, 2048, false, Reply(true, 1024), std::nullopt, "2048", "1024",
         HistoryOutcome::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.outcome.toStdString());
        VerifiedSet set;
        set.set = Reply(c.echoed, c.sent);
        if (c.readBack) {
            set.readBackAsked = true;
            set.readBack = *c.readBack;
            set.verified = c.echoed && c.readBack->ok && c.readBack->value == c.sent;
        }
        const HistoryEntry row =
            ParameterSetRow(Common(), Info(c.code), E_SSI, c.before, c.sent, set);
        EXPECT_EQ(row.code, QString::fromLatin1(c.code));
        EXPECT_EQ(row.before, c.beforeText);
        EXPECT_EQ(row.sent, c.sentText);
        EXPECT_EQ(row.readBack, c.readBackText);
        EXPECT_EQ(row.outcome, c.outcome);
        EXPECT_EQ(row.reason, QStringLiteral("new encoder"));
        EXPECT_EQ(row.address, 5);
    }
}

TEST(HistoryRowsTest, ASetOverMqttHasARowPerCodeSentInTheOrderOfItsCodes)
{
    UnitSetResult result;
    result.address = 5;
    result.unitType = E_SSI;
    CodeSetResult ppr{Info("PPR"), E_SSI, 1024, 2048, 2048, true, std::nullopt};
    // The echo did not match, and the unit holds what it held.
    CodeSetResult dir{Info("DIR"), E_SSI, 0, 1, 0, false, QStringLiteral("no reply to DIR")};
    CodeSetResult refused{Info("DEC"),
                          E_SSI,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          false,
                          QStringLiteral("out of range 0..3")};
    CodeSetResult silent{
        Info("UNI"), E_SSI, 0, 1, std::nullopt, false, QStringLiteral("no reply to UNI")};
    result.codes = {ppr, refused, dir, silent};

    const std::vector<HistoryEntry> rows = UnitSetRows(Common(), result);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, QStringLiteral("DIR"));
    EXPECT_EQ(rows[0].before, QStringLiteral("Up"));
    EXPECT_EQ(rows[0].sent, QStringLiteral("Down"));
    EXPECT_EQ(rows[0].readBack, QStringLiteral("Up"));
    EXPECT_EQ(rows[0].outcome, HistoryOutcome::Differs);
    EXPECT_EQ(rows[1].code, QStringLiteral("PPR"));
    EXPECT_EQ(rows[1].sent, QStringLiteral("2048"));
    EXPECT_EQ(rows[1].outcome, HistoryOutcome::Verified);
    EXPECT_EQ(rows[2].code, QStringLiteral("UNI"));
    EXPECT_EQ(rows[2].readBack, std::nullopt);
    EXPECT_EQ(rows[2].outcome, HistoryOutcome::Failed);
    for (const HistoryEntry &row : rows) {
        EXPECT_EQ(row.deviceType, QStringLiteral("E_SSI"));
        EXPECT_EQ(row.reason, QStringLiteral("new encoder"));
    }

    // A type the program does not know is named by its number; a reset has none.
    result.unitType = 9;
    EXPECT_EQ(UnitSetRows(Common(), result)[0].deviceType, QStringLiteral("9"));
    UnitSetResult reset;
    reset.codes = {CodeSetResult{std::nullopt, -1, 1234, std::nullopt, 0, true, std::nullopt}};
    const std::vector<HistoryEntry> resetRows = UnitSetRows(Common(), reset);
    ASSERT_EQ(resetRows.size(), 1u);
    EXPECT_EQ(resetRows[0].code, QStringLiteral("ZERO"));
    EXPECT_EQ(resetRows[0].deviceType, QString());
    EXPECT_EQ(resetRows[0].before, QStringLiteral("1234"));
    EXPECT_EQ(resetRows[0].sent, std::nullopt);
    EXPECT_EQ(resetRows[0].readBack, QStringLiteral("0"));
    EXPECT_EQ(resetRows[0].outcome, HistoryOutcome::Verified);
}

TEST(HistoryRowsTest, ALentCommandIsASetOnlyWhereTheCommandTablesSaySo)
{
    const struct
    {
        const char *command;
        std::optional<QString> code;
    } cases[] = {
        {"RPPR", "PPR"},
        {"R360", "360"},
        {"RREF", "REF"},
        {"RRES", "RES"},
        {"RRLA", "RLA"},
        {"ZERO", "ZERO"},
        {"TPPR", std::nullopt},
        {"TREF", std::nullopt},
        {"TPOS", std::nullopt},
        // Spelt like a set, but no command of the unit's.
        {"RPOS", std::nullopt},
        {"RXYZ", std::nullopt},
        {"STAR", std::nullopt},
        {"STOP", std::nullopt},
        {"TINX", std::nullopt},
    };
    const FrameData data{0x00, 0x00, 0x08, 0x00}; // 2048
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        const auto set = LentSetOf(MakeCommand(c.command), data);
        ASSERT_EQ(set.has_value(), c.code.has_value());
        if (set) {
            EXPECT_EQ(set->code, *c.code);
            EXPECT_EQ(set->sent, 2048);
        }
    }

    const auto preset = LentSetOf(MakeCommand("RREF"), FrameData{0xFF, 0xFF, 0xFF, 0x06});
    ASSERT_TRUE(preset);
    const HistoryEntry taken = LentSetRow(Common(), *preset, true);
    EXPECT_EQ(taken.code, QStringLiteral("REF"));
    EXPECT_EQ(taken.sent, QStringLiteral("-250"));
    EXPECT_EQ(taken.before, std::nullopt);
    EXPECT_EQ(taken.readBack, std::nullopt);
    EXPECT_EQ(taken.outcome, HistoryOutcome::Set);
    EXPECT_EQ(LentSetRow(Common(), *preset, false).outcome, HistoryOutcome::Failed);

    // A list value reads as the window's row of the same write has it.
    const struct
    {
        const char *command;
        FrameData data;
        const char *sent;
    } lists[] = {
        {"RDEV", {0, 0, 0, 6}, "E_SSI"},
        {"RDIR", {0, 0, 0, 1}, "Down"},
        {"RUNI", {0, 0, 0, 2}, "Ifrct"},
        {"RDEV", {0, 0, 0, 9}, "9"}, // no type of the table
    };
    for (const auto &c : lists) {
        SCOPED_TRACE(c.command);
        const auto set = LentSetOf(MakeCommand(c.command), c.data);
        ASSERT_TRUE(set);
        EXPECT_EQ(LentSetRow(Common(), *set, true).sent, QString::fromLatin1(c.sent));
    }
}

} // namespace
