// The position panel, display mode, cyclic reading and the data log of the real main window,
// against the virtual unit.
#include "tests/app/form_fixture.h"

#include "panels/performance_graph.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class PositionWindowTest : public SimFormTest
{
protected:
    QStringList MemoLines() const
    {
        const QString text = form->Memo2->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }
    // Lets the window run (timer ticks included) until the condition holds or time runs out.
    static bool RunUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        return done();
    }
    std::vector<DeviceFrame> ReceivedWith(const char *command)
    {
        sim->Sync();
        std::vector<DeviceFrame> frames;
        for (const DeviceFrame &frame : sim->Received())
            if (std::equal(command, command + 4, frame.begin() + 2))
                frames.push_back(frame);
        return frames;
    }
    bool GroupsLocked() const
    {
        return !form->GroupBox1->isEnabled() && !form->GroupBox3->isEnabled() &&
               !form->GroupBox4->isEnabled() && !form->Panel1->isEnabled() &&
               !form->Panel2->isEnabled() && form->GroupBox2->isEnabled();
    }
};

TEST_F(PositionWindowTest, ReadShowsThePositionAndResetReadsItAgain)
{
    StartOnSim({"--still", "--param", "POS=-1234"});
    form->Button8Click();
    EXPECT_EQ(form->Edit1->text(), "-1234");
    EXPECT_EQ(MemoLines(), QStringList{"-1234"});
    EXPECT_EQ(form->PerformanceGraph1->Columns().back().front().value, -1234)
        << "the appended line plots the raw count";

    form->Button9Click();
    EXPECT_EQ(form->Edit1->text(), "0");
    const auto received = sim->Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(CommandOf(received[received.size() - 2]), MakeCommand("ZERO"));
    EXPECT_EQ(CommandOf(received.back()), MakeCommand("TPOS"));

    form->DeviceParameters().Unit = 2; // inches with a fraction: shown, never listed
    sim->Control("param POS=25400");
    form->DeviceParameters().Type = M_Sens;
    form->Button8Click();
    EXPECT_EQ(form->Edit1->text(), "1 . 0 . 0");
    EXPECT_EQ(MemoLines(), (QStringList{"-1234", "0"}));
}

TEST_F(PositionWindowTest, AResetThatFailsIsStillFollowedByARead)
{
    StartOnSim({"--still", "--param", "POS=77", "--fault", "silent=ZERO"});
    form->Button9Click();
    EXPECT_TRUE(StatusLog().Lines().contains("Reset position\t...   FAIL"));
    EXPECT_EQ(form->Edit1->text(), "77");
}

TEST_F(PositionWindowTest, RelativeModeIsRefusedForAbsoluteSensorsAndCanFail)
{
    StartOnSim();
    form->DeviceParameters().Type = E_SSI;
    form->RadioButton9->click();
    EXPECT_TRUE(form->RadioButton8->isChecked());
    EXPECT_FALSE(form->RadioButton9->isChecked());
    EXPECT_EQ(form->DeviceParameters().DisplayMode, 0);
    auto modes = ReceivedWith("RRLA");
    ASSERT_EQ(modes.size(), 1u) << "one absolute command";
    EXPECT_EQ(modes[0][10], 0);

    form->DeviceParameters().Type = E_Incr;
    sim->Control("fault silent=RRLA");
    form->RadioButton9->click();
    EXPECT_FALSE(form->RadioButton8->isChecked());
    EXPECT_FALSE(form->RadioButton9->isChecked());
    EXPECT_EQ(form->DeviceParameters().DisplayMode, 1);
    EXPECT_TRUE(StatusLog().Lines().contains("Setting Display mode...   FAIL"));
}

TEST_F(PositionWindowTest, CycleTimeIsCorrectedSentAndSetsTheTimer)
{
    StartOnSim({"--still"});
    const struct
    {
        const char *typed;
        std::int32_t sent;
        const char *shown;
        int interval;
    } cases[] = {{"50", 100, "100", 10},
                 {"20000", 10000, "10000", 1000},
                 {"abc", 100, "100", 10},
                 {"402", 400, "400", 40},
                 {"404", 404, "404", 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        form->Edit2->setText(c.typed);
        form->Button4Click();
        EXPECT_EQ(form->Edit2->text(), c.shown);
        const auto starts = ReceivedWith("STAR");
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(DataToValue(FrameDataOf(starts.back())), c.sent);
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->Timer1->interval(), c.interval);
        EXPECT_TRUE(GroupsLocked());
        form->Button5Click();
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_TRUE(form->GroupBox1->isEnabled() && form->Panel2->isEnabled());
    }
}

TEST_F(PositionWindowTest, AStreamShowsEveryPositionItReceives)
{
    StartOnSim();
    form->Button51Click(); // monitor shown: the ticks trace their frames
    form->Edit2->setText("100");
    form->Button4Click();
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 5; }));
    form->Button5Click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    const QStringList lines = MemoLines();
    EXPECT_EQ(lines.last(), form->Edit1->text());
    EXPECT_GE(MessageTrace().Lines().filter(QStringLiteral("Rx: 7C    00    00 50 4F 53")).size(),
              5);
    EXPECT_TRUE(StatusLog().Lines().contains("Stop Cyclic Time\t...   OK"));
}

TEST_F(PositionWindowTest, FramesOfAnotherUnitOrCommandAreReportedNotShown)
{
    const struct
    {
        const char *fault;
        const char *line;
    } cases[] = {{"wrong-address=stream", "Address Error"},
                 {"wrong-command=stream", "Command bytes Error"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        StartOnSim({"--fault", c.fault});
        form->Memo2->clear();
        const QString before = form->Edit1->text();
        form->Button4Click();
        EXPECT_TRUE(RunUntil([&] { return StatusLog().Lines().count(c.line) >= 3; }));
        form->Button5Click();
        EXPECT_TRUE(MemoLines().isEmpty());
        EXPECT_EQ(form->Edit1->text(), before);
        form->Button3Click();
    }
}

TEST_F(PositionWindowTest, PositionsResumeAfterAStrayByteMidStream)
{
    StartOnSim();
    form->Button4Click();
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 3; }));
    StatusLog().Clear();
    ASSERT_TRUE(sim->Control("noise"));
    const int linesAtNoise = MemoLines().size();
    EXPECT_TRUE(RunUntil([&] { return MemoLines().size() >= linesAtNoise + 4; }))
        << "without realignment no position would be shown again";
    form->Button5Click();
    EXPECT_LE(StatusLog().Lines().count("Checksum bytes Error") +
                  StatusLog().Lines().count("Start of trasmission byte Error"),
              2)
        << "the stray byte breaks one frame, not the stream";
}

TEST_F(PositionWindowTest, AFailedStopLeavesTheStreamRunningUntilAStopSucceeds)
{
    StartOnSim();
    form->Button4Click();
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 2; }));
    ASSERT_TRUE(sim->Control("fault silent=STOP"));
    form->Button5Click();
    EXPECT_TRUE(StatusLog().Lines().contains("Stop Cyclic Time\t...   FAIL"));
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(GroupsLocked());
    const int lines = MemoLines().size();
    EXPECT_TRUE(RunUntil([&] { return MemoLines().size() >= lines + 2; }))
        << "the unit still streams and the program still shows it";

    ASSERT_TRUE(sim->Control("clear-faults"));
    form->Button5Click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(GroupsLocked());
}

TEST_F(PositionWindowTest, CloseStopsARunningStreamFirst)
{
    StartOnSim();
    form->Button4Click();
    ASSERT_TRUE(form->Timer1->isActive());
    form->Button3Click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_EQ(ReceivedWith("STOP").size(), 1u);
}

TEST_F(PositionWindowTest, SavingWritesTheListAndKeepsItWhenTheSaveFails)
{
    StartOnSim({"--still"});
    QTemporaryDir dir;
    int dialogs = 0;
    QString answer;
    SaveDialogRequest asked;
    form->SaveDialog1 = [&](const SaveDialogRequest &request) {
        ++dialogs;
        asked = request;
        return answer;
    };
    QStringList errors;
    form->ShowErrorBox = [&](const QString &text) { errors << text; };

    form->Button54Click();
    EXPECT_FALSE(form->Panel3->isHidden());
    EXPECT_EQ(form->Button54->text(), "close");
    for (const char *pos : {"POS=5", "POS=-17", "POS=4096"}) {
        sim->Control(std::string("param ") + pos);
        form->Button8Click();
    }
    ASSERT_EQ(MemoLines(), (QStringList{"5", "-17", "4096"}));

    answer.clear(); // cancelled
    form->Button55Click();
    EXPECT_EQ(asked.title, "Save data");
    EXPECT_EQ(asked.fileName, "Position_list");
    EXPECT_EQ(asked.defaultSuffix, "txt");
    EXPECT_EQ(MemoLines().size(), 3);

    answer = dir.filePath("no/such/folder/list.txt"); // an unwritable place
    form->Button55Click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(MemoLines().size(), 3) << "a failed save keeps the list";
    EXPECT_TRUE(form->LastSavedFileName.isEmpty());

    answer = dir.filePath("positions.txt");
    form->Button55Click();
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("5\r\n-17\r\n4096\r\n"));
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_EQ(form->LastSavedFileName, answer);

    form->Button55Click();
    EXPECT_EQ(asked.fileName, "positions.txt") << "the last name is proposed again";
    EXPECT_EQ(asked.folder, dir.path());
    EXPECT_EQ(dialogs, 4);

    const auto columns = form->PerformanceGraph1->Columns().size();
    form->Button56Click();
    EXPECT_EQ(form->PerformanceGraph1->Columns().size(), columns + 1)
        << "clearing an empty list still plots one sample";
    form->Button54Click();
    EXPECT_TRUE(form->Panel3->isHidden());
    EXPECT_EQ(form->Button54->text(), "open");
}

} // namespace
