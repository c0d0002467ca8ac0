// The position panel, display mode, cyclic reading and the data log of the real main window,
// against the virtual unit.
#include "tests/app/window_fixture.h"

#include "panels/performance_graph.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Clicks the main window's position controls and checks both ends of each exchange: the texts,
// lists and enabled states the window shows, and the requests the virtual unit has read. The
// helpers read the window afresh on each call, so a test takes a value before an action and
// compares it with the one after. Streamed positions are collected by the acquisition timer, so a
// test that waits for them must let the event loop turn through RunUntil. Faults are set at the
// start or switched through sim->Control in the middle of a test, which lets one window meet a
// unit that fails and then recovers.
class PositionWindowTest : public SimWindowTest
{
protected:
    // An emptied list must come back as no entries, not as one empty line; the saving test checks
    // it with isEmpty().
    QStringList MemoLines() const
    {
        return TextLines(Find<QPlainTextEdit>(*window, "positionList"));
    }
    QString PositionText() const { return Find<QLineEdit>(*window, "positionEdit")->text(); }
    // Lets the window run (timer ticks included) until the condition holds or time runs out.
    static bool RunUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        // The condition is tested before the clock, so one that already holds returns without
        // waiting. It is called many times and must not change anything that a repeat would spoil.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        // Asked once more after the loop, so a condition that came true during the last 20 ms wait
        // still counts as met.
        return done();
    }
    // Collects from the whole run, not since the last call, so counts add up over a test: one RRLA
    // request and then three more give 4.
    std::vector<DeviceFrame> ReceivedWith(const char *command)
    {
        sim->Sync();
        std::vector<DeviceFrame> frames;
        // The command's four letters are bytes 2 to 5 of a frame. Exactly four characters are
        // compared, so `command` must not be shorter.
        for (const DeviceFrame &frame : sim->Received())
            if (std::equal(command, command + 4, frame.begin() + 2))
                frames.push_back(frame);
        return frames;
    }
    bool Enabled(const char *name) const { return Find(*window, name)->isEnabled(); }
    // True only for the complete running state: five groups disabled and the cyclic reading group
    // still enabled, so that Stop can be clicked. A false result therefore does not prove that all
    // groups are unlocked.
    bool GroupsLocked() const
    {
        return !Enabled("deviceTypeGroup") && !Enabled("readParametersGroup") &&
               !Enabled("setParametersGroup") && !Enabled("displayModePanel") &&
               !Enabled("positionPanel") && Enabled("cyclicReadingGroup");
    }
    // Counts whole lines equal to `line`; a status line that merely contains the text is not
    // counted.
    int StatusCount(const QString &line) const { return StatusLines(*window).count(line); }
};

TEST_F(PositionWindowTest, ReadShowsThePositionAndResetReadsItAgain)
{
    StartOnSim({"--still", "--param", "POS=-1234"});
    Click(*window, "positionReadButton");
    EXPECT_EQ(PositionText(), "-1234");
    EXPECT_EQ(MemoLines(), QStringList{"-1234"});
    EXPECT_EQ(Find<PerformanceGraph>(*window, "positionGraph")->Columns().back().front().value,
              -1234)
        << "the appended line plots the raw count";

    Click(*window, "positionResetButton");
    EXPECT_EQ(PositionText(), "0");
    // Only the last two requests are compared: the reset's ZERO and the read that follows it. With
    // the first read that makes at least three, which also keeps the index size() - 2 in range.
    const auto received = sim->Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(CommandOf(received[received.size() - 2]), MakeCommand("ZERO"));
    EXPECT_EQ(CommandOf(received.back()), MakeCommand("TPOS"));

    // The unit turns out an M_Sens showing inches with a fraction: shown, never listed.
    ASSERT_TRUE(sim->Control("param DEV=0"));
    ASSERT_TRUE(sim->Control("param UNI=2"));
    // Reading the address also reads the device type, which is how the window learns of DEV=0 and
    // moves to M_Sens.
    Click(*window, "addressReadButton");
    ASSERT_TRUE(DeviceTypeRadio(*window, M_Sens)->isChecked());
    // The unit row has to be read as well, since the window changes its way of showing positions
    // only once it knows the new unit.
    Click(RowControl<QPushButton>(*window, RowId::Unit, "ReadButton"));
    ASSERT_EQ(RowValue(*window, RowId::Unit), "Ifrct");
    // 25400 comes out as "1 . 0 . 0", which is not a plain number. The list keeps the two entries
    // it had, -1234 and the 0 from the reset.
    sim->Control("param POS=25400");
    Click(*window, "positionReadButton");
    EXPECT_EQ(PositionText(), "1 . 0 . 0");
    EXPECT_EQ(MemoLines(), (QStringList{"-1234", "0"}));
}

TEST_F(PositionWindowTest, AResetThatFailsIsStillFollowedByARead)
{
    // Only ZERO goes unanswered. The position read after it still gets its reply, so 77 appears
    // although the reset failed.
    StartOnSim({"--still", "--param", "POS=77", "--fault", "silent=ZERO"});
    Click(*window, "positionResetButton");
    EXPECT_TRUE(StatusLines(*window).contains("Reset position\t...   FAIL"));
    EXPECT_EQ(PositionText(), "77");
}

TEST_F(PositionWindowTest, RelativeModeIsRefusedForAbsoluteSensorsAndCanFail)
{
    StartOnSim();
    auto *absolute = Find<QRadioButton>(*window, "absoluteRadio");
    auto *relative = Find<QRadioButton>(*window, "relativeRadio");
    Click(DeviceTypeRadio(*window, E_SSI));
    // The refused click still causes a command, but for the absolute mode: byte 10 of the frame
    // carries 0 for absolute and 1 for relative.
    Click(relative);
    EXPECT_TRUE(absolute->isChecked());
    EXPECT_FALSE(relative->isChecked());
    auto modes = ReceivedWith("RRLA");
    ASSERT_EQ(modes.size(), 1u) << "one absolute command";
    EXPECT_EQ(modes[0][10], 0);

    Click(DeviceTypeRadio(*window, E_Incr));
    sim->Control("fault silent=RRLA");
    Click(relative);
    // After the failure neither radio is checked, so the window claims no mode that the unit has
    // not confirmed.
    EXPECT_FALSE(absolute->isChecked());
    EXPECT_FALSE(relative->isChecked());
    modes = ReceivedWith("RRLA");
    ASSERT_EQ(modes.size(), 4u) << "the relative command, three times";
    EXPECT_EQ(modes.back()[10], 1);
    EXPECT_TRUE(StatusLines(*window).contains("Setting Display mode...   FAIL"));
}

TEST_F(PositionWindowTest, CycleTimeIsCorrectedSentAndSetsTheTimer)
{
    StartOnSim({"--still"});
    auto *cycleTime = Find<QLineEdit>(*window, "cycleTimeEdit");
    QTimer *timer = AcquisitionTimer(*window);
    // Out-of-range entries move to the nearest limit, 100 or 10000, and text that is no number
    // ends at 100. 402 is lowered to 400 while 404 passes unchanged. The timer interval is a tenth
    // of the time sent, in whole milliseconds: 404 / 10 gives 40.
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
        cycleTime->setText(c.typed);
        Click(*window, "cyclicStartButton");
        EXPECT_EQ(cycleTime->text(), c.shown);
        // The list still holds the STAR requests of the earlier cases, so the last one belongs to
        // this case.
        const auto starts = ReceivedWith("STAR");
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(DataToValue(FrameDataOf(starts.back())), c.sent);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), c.interval);
        EXPECT_TRUE(GroupsLocked());
        Click(*window, "cyclicStopButton");
        EXPECT_FALSE(timer->isActive());
        EXPECT_TRUE(Enabled("deviceTypeGroup") && Enabled("positionPanel"));
    }
}

TEST_F(PositionWindowTest, AStreamShowsEveryPositionItReceives)
{
    StartOnSim();
    Click(*window, "monitorButton"); // monitor shown: the ticks trace their frames
    Find<QLineEdit>(*window, "cycleTimeEdit")->setText("100");
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 5; }));
    Click(*window, "cyclicStopButton");
    EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
    EXPECT_EQ(Find<QProgressBar>(*window, "acquisitionProgress")->value(), 0);
    const QStringList lines = MemoLines();
    // Each position goes to both the field and the end of the list, so the two must agree once the
    // stream has stopped.
    EXPECT_EQ(lines.last(), PositionText());
    // Five list lines were awaited above, so at least five received frames must have been traced.
    EXPECT_GE(TraceLines(*window).filter(QStringLiteral("Rx: 7C    00    00 50 4F 53")).size(), 5);
    EXPECT_TRUE(StatusLines(*window).contains("Stop Cyclic Time\t...   OK"));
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
        // Taken after the start and before the stream, so that whatever is already shown does not
        // disturb the comparison.
        const QStringList listBefore = MemoLines();
        const QString before = PositionText();
        Click(*window, "cyclicStartButton");
        // Three reports rather than one show that the window goes on collecting after a bad frame.
        EXPECT_TRUE(RunUntil([&] { return StatusCount(c.line) >= 3; }));
        Click(*window, "cyclicStopButton");
        EXPECT_EQ(MemoLines(), listBefore);
        EXPECT_EQ(PositionText(), before);
        Click(*window, "closeButton");
    }
}

TEST_F(PositionWindowTest, PositionsResumeAfterAStrayByteMidStream)
{
    StartOnSim();
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 3; }));
    // Marks where the status log stands, so that only lines added after the stray byte are counted
    // below.
    const qsizetype statusAtNoise = StatusLines(*window).size();
    ASSERT_TRUE(sim->Control("noise"));
    const int linesAtNoise = MemoLines().size();
    EXPECT_TRUE(RunUntil([&] { return MemoLines().size() >= linesAtNoise + 4; }))
        << "without realignment no position would be shown again";
    Click(*window, "cyclicStopButton");
    const QStringList sinceNoise = StatusLines(*window).mid(statusAtNoise);
    // The two error texts are added together because the break may be reported as either one. The
    // limit of two would be passed if every later frame were misread as well.
    EXPECT_LE(sinceNoise.count("Checksum bytes Error") +
                  sinceNoise.count("Start of trasmission byte Error"),
              2)
        << "the stray byte breaks one frame, not the stream";
}

TEST_F(PositionWindowTest, AFailedStopLeavesTheStreamRunningUntilAStopSucceeds)
{
    StartOnSim();
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(RunUntil([&] { return MemoLines().size() >= 2; }));
    ASSERT_TRUE(sim->Control("fault silent=STOP"));
    Click(*window, "cyclicStopButton");
    EXPECT_TRUE(StatusLines(*window).contains("Stop Cyclic Time\t...   FAIL"));
    // The timer and the locked groups must match the unit: it never took the STOP, so its frames
    // keep coming and still need collecting.
    EXPECT_TRUE(AcquisitionTimer(*window)->isActive());
    EXPECT_TRUE(GroupsLocked());
    const int lines = MemoLines().size();
    EXPECT_TRUE(RunUntil([&] { return MemoLines().size() >= lines + 2; }))
        << "the unit still streams and the program still shows it";

    ASSERT_TRUE(sim->Control("clear-faults"));
    Click(*window, "cyclicStopButton");
    EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
    EXPECT_FALSE(GroupsLocked());
}

TEST_F(PositionWindowTest, CloseStopsARunningStreamFirst)
{
    StartOnSim();
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(AcquisitionTimer(*window)->isActive());
    Click(*window, "closeButton");
    EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
    EXPECT_FALSE(WindowLink().PortIsOpen());
    // The unit can still be asked after the window has let go of the port. Exactly one STOP shows
    // that closing ended the stream and did not need a repeat.
    EXPECT_EQ(ReceivedWith("STOP").size(), 1u);
}

TEST_F(PositionWindowTest, SavingWritesTheListAndKeepsItWhenTheSaveFails)
{
    StartOnSim({"--still"});
    QTemporaryDir dir;
    int dialogs = 0;
    // The dialog function captures this by reference, so each value assigned below decides what
    // the next save click gets; an empty answer means cancelled.
    QString answer;
    SaveDialogRequest asked;
    window->SetSaveDialog([&](const SaveDialogRequest &request) {
        ++dialogs;
        asked = request;
        return answer;
    });
    QStringList errors;
    window->SetErrorBox([&](const QString &text) { errors << text; });

    auto *graphButton = Find<QPushButton>(*window, "graphButton");
    Click(graphButton);
    EXPECT_FALSE(Find(*window, "graphPanel")->isHidden());
    EXPECT_EQ(graphButton->text(), "close");
    for (const char *pos : {"POS=5", "POS=-17", "POS=4096"}) {
        sim->Control(std::string("param ") + pos);
        Click(*window, "positionReadButton");
    }
    ASSERT_EQ(MemoLines(), (QStringList{"5", "-17", "4096"}));

    answer.clear(); // cancelled
    Click(*window, "saveDataButton");
    EXPECT_EQ(asked.title, "Save data");
    EXPECT_EQ(asked.fileName, "Position_list");
    EXPECT_EQ(asked.defaultSuffix, "txt");
    EXPECT_EQ(MemoLines().size(), 3);

    // The parent folders do not exist, so the file cannot be created there.
    answer = dir.filePath("no/such/folder/list.txt"); // an unwritable place
    Click(*window, "saveDataButton");
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(MemoLines().size(), 3) << "a failed save keeps the list";

    answer = dir.filePath("positions.txt");
    Click(*window, "saveDataButton");
    EXPECT_EQ(asked.fileName, "Position_list") << "a failed save is not proposed again";
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Opened without text mode, so the line ends are compared as written: CR LF after every
    // position, the last one included.
    EXPECT_EQ(saved.readAll(), QByteArray("5\r\n-17\r\n4096\r\n"));
    EXPECT_TRUE(MemoLines().isEmpty());

    Click(*window, "saveDataButton");
    EXPECT_EQ(asked.fileName, "positions.txt") << "the last name is proposed again";
    EXPECT_EQ(asked.folder, dir.path());
    // One dialog for each save click: cancelled, failed, saved, and the last one with an empty
    // list.
    EXPECT_EQ(dialogs, 4);

    auto *graph = Find<PerformanceGraph>(*window, "positionGraph");
    // Counted just before the click, because the earlier reads have already added columns of their
    // own.
    const auto columns = graph->Columns().size();
    Click(*window, "clearListButton");
    EXPECT_EQ(graph->Columns().size(), columns + 1)
        << "clearing an empty list still plots one sample";
    Click(graphButton);
    EXPECT_TRUE(Find(*window, "graphPanel")->isHidden());
    EXPECT_EQ(graphButton->text(), "open");
}

} // namespace
