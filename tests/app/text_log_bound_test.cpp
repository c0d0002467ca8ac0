// A log keeps its newest lines and says how many older ones went; its memo shows the same.
#include "app/text_log_view.h"
#include "link/text_log.h"
#include "service/device_connection.h"
#include "tests/support/fake_serial_driver.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

QStringList MemoLines(const QPlainTextEdit &memo)
{
    return memo.toPlainText().split(QLatin1Char('\n'));
}

TEST(TextLogBound, KeepsTheNewestLinesUnderANoticeAndTheMemoFollows)
{
    TextLog log({"start 1", "start 2"}, 3);
    QPlainTextEdit memo;
    ShowTextLog(log, &memo);

    const struct
    {
        const char *append;
        QStringList lines;
    } steps[] = {
        {"a", {"start 1", "start 2", "a"}},
        {"b", {"... 1 older line dropped", "start 2", "a", "b"}},
        {"c", {"... 2 older lines dropped", "a", "b", "c"}},
        {"", {"... 3 older lines dropped", "b", "c", ""}},
        {"\tlast", {"... 4 older lines dropped", "c", "", "\tlast"}},
    };
    for (const auto &step : steps) {
        log.Append(QString::fromUtf8(step.append));
        EXPECT_EQ(log.Lines(), step.lines) << step.append;
        EXPECT_EQ(MemoLines(memo), step.lines) << step.append;
    }
    EXPECT_EQ(log.DroppedLines(), 4);

    // Shrinking the bound drops at once; clearing starts the count afresh.
    log.SetMaxLines(1);
    EXPECT_EQ(log.Lines(), QStringList({"... 6 older lines dropped", "\tlast"}));
    EXPECT_EQ(MemoLines(memo), log.Lines());
    log.Clear();
    log.Append("x");
    EXPECT_EQ(log.Lines(), QStringList({"x"}));
    EXPECT_EQ(memo.toPlainText(), "x");
    log.Append("y");
    EXPECT_EQ(log.Lines(), QStringList({"... 1 older line dropped", "y"}));
    EXPECT_EQ(MemoLines(memo), log.Lines());
    EXPECT_FALSE(memo.isUndoRedoEnabled()) << "an undo history would keep every dropped line";
}

// A log that starts again with an empty line keeps it on screen: an empty box is one empty
// line already, so only the lines after it may open new ones.
TEST(TextLogView, ShowsALogThatStartsWithAnEmptyLineLineForLine)
{
    TextLog log({"", "", "", "notice"});
    QPlainTextEdit memo;
    ShowTextLog(log, &memo);
    EXPECT_EQ(MemoLines(memo), QStringList({"", "", "", "notice"}));

    log.Clear();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    log.Append("");
    log.Append("Serial port active");
    log.Append("Reading PPR\t...   OK");
    EXPECT_EQ(MemoLines(memo), QStringList({"", "Serial port active", "Reading PPR\t...   OK"}));
}

TEST(TextLogBound, AConnectionsLogsKeepAHundredThousandLines)
{
    FakeSerialDriver driver;
    DeviceConnection connection(driver);
    EXPECT_EQ(connection.StatusLog.MaxLines(), 100000);
    EXPECT_EQ(connection.MessageTrace.MaxLines(), 100000);

    // At the bound, every append drops exactly one line and the notice counts them.
    TextLog &trace = connection.MessageTrace;
    for (int i = 0; i < 100010; ++i)
        trace.Append(QString::number(i));
    ASSERT_EQ(trace.Lines().size(), 100001);
    EXPECT_EQ(trace.Lines().first(), "... 10 older lines dropped");
    EXPECT_EQ(trace.Lines()[1], "10");
    EXPECT_EQ(trace.Lines().last(), "100009");
}

} // namespace
