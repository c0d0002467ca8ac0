// Our additions to the window for the field jobs, against the virtual line.
#include "app/find_units_dialog.h"
#include "app/profile_dialog.h"
#include "app/remembered_choices.h"
#include "app/screen_fit.h"
#include "tests/app/window_fixture.h"

#include <QCheckBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <functional>

namespace {

class FieldJobsTest : public SimWindowTest
{
};

TEST_F(FieldJobsTest, FindUnitsListsTheLineAndChoosingSetsAddressAndType)
{
    StartOnSim({"--unit", "2:E_SSI", "--unit", "5:M_Sens:H3-S9", "--unit", "17:E_Incr"});
    std::vector<ScanHit> hits;
    WhileModal([&] {
        auto *dialog = window->findChild<FindUnitsDialog *>();
        // The dialog does not exist on early ticks, and its first scan may still be running; false
        // means another look 10 ms later.
        if (!dialog || dialog->ScansFinished() == 0)
            return false;
        // Copied while the dialog is certain to exist; the checks come after it has closed.
        hits = dialog->Hits();
        EXPECT_EQ(dialog->Units->rowCount(), 3);
        dialog->Units->selectRow(1); // address 05
        Click(dialog->UseButton);
        return true;
    });
    // This click returns only when the dialog closes, so the step has to be set up before it. The
    // same holds for the other tests that use WhileModal.
    Click(*window, "findUnitsButton");

    // Fatal, because the lines below index the hits.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].address, 2);
    EXPECT_EQ(hits[1].address, 5);
    EXPECT_EQ(hits[1].deviceType, M_Sens);
    EXPECT_EQ(hits[1].softwareVersion, "H3-S9");
    EXPECT_EQ(hits[2].deviceType, E_Incr);
    EXPECT_EQ(Find<QComboBox>(*window, "addressBox")->currentText(), "05");
    EXPECT_TRUE(DeviceTypeRadio(*window, M_Sens)->isChecked())
        << "M_Sens selected from the unit's report";
    EXPECT_EQ(RowValue(*window, RowId::DType), "M_Sens");
    // The link is back to the window's three attempts and 500 ms.
    EXPECT_EQ(WindowLink().Attempts(), 3);
    EXPECT_EQ(WindowLink().ReplyBudgetMs(), 500);
}

TEST_F(FieldJobsTest, CancelStopsTheScanWithinOneAddress)
{
    // The only unit sits near the end of the range, so a scan cancelled early has no hit to show.
    StartOnSim({"--unit", "30:E_SSI"});
    // Doubles as the step's state: while negative it waits for the moment to cancel, afterwards
    // for the scan to end.
    int askedAtCancel = -1;
    std::size_t framesAtCancel = 0;
    bool closed = false;
    WhileModal([&] {
        auto *dialog = window->findChild<FindUnitsDialog *>();
        if (!dialog)
            return false;
        // By a progress of 4 the scan is well under way but still far from address 30.
        if (askedAtCancel < 0 && dialog->Progress->value() >= 4) {
            askedAtCancel = dialog->Progress->value();
            // The count is taken after a Sync(), as it is at the end of the test, so the two can
            // be compared.
            sim->Sync();
            framesAtCancel = sim->Received().size();
            Click(dialog->CancelButton); // during the scan: stops it, keeps the dialog
            return false;
        }
        if (askedAtCancel >= 0 && dialog->ScansFinished() == 1) {
            EXPECT_TRUE(dialog->Hits().empty()) << "unit 30 was never reached";
            EXPECT_TRUE(dialog->isVisible());
            // With no scan running, the same button closes the dialog and lets the outer click
            // return.
            Click(dialog->CancelButton);
            closed = true;
            return true;
        }
        return false;
    });
    Click(*window, "findUnitsButton");
    // Set only after the second Cancel, so it proves that both stages ran and that framesAtCancel
    // holds a real count.
    ASSERT_TRUE(closed);
    ASSERT_TRUE(sim->Sync());
    // At most the address being asked when Cancel came, then nothing more.
    EXPECT_LE(sim->Received().size(), framesAtCancel + 1);
    // Even one frame for each address below 30 would make 30, so the scan cannot have come as far
    // as the unit.
    EXPECT_LT(sim->Received().size(), 30u);
}

TEST_F(FieldJobsTest, ProfileSavedFromOneUnitAppliesOnlyTheDifferencesToAnother)
{
    // DIR is given before UNI here, so the order UNI, DIR, LIP expected below cannot come from the
    // order of these options.
    StartOnSim({"--unit", "1:M_Incr", "--unit", "2:M_Incr", "--param", "1:DIR=1", "--param",
                "1:UNI=1", "--param", "1:LIP=777"});
    QTemporaryDir dir;
    const QString path = dir.filePath("unit1.json");

    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    addressBox->setEditText("01");
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        // Replaces the file dialog, which would otherwise open a second modal loop that nobody
        // answers.
        dialog->SaveFileDialog = [&] { return path; };
        Click(dialog->SaveButton);
        Click(dialog->CloseButton);
        return true;
    });
    Click(*window, "profileButton");
    // Without the file, the load below would fail for a reason that has nothing to do with
    // comparing units.
    ASSERT_TRUE(QFile::exists(path));

    addressBox->setEditText("02");
    QStringList differing, results;
    std::size_t setsBefore = 0;
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        // An error becomes a test failure here instead of a box that waits for a click.
        dialog->ShowErrorBox = [](const QString &error) { ADD_FAILURE() << error.toStdString(); };
        dialog->OpenFileDialog = [&] { return path; };
        Click(dialog->LoadButton);
        EXPECT_GT(dialog->Table->rowCount(), 0);
        // Before Apply, a filled result cell marks a parameter whose value in the file differs
        // from the unit's; equal ones stay empty.
        for (int row = 0; row < dialog->Table->rowCount(); ++row)
            if (!dialog->Table->item(row, ProfileDialog::ResultColumn)->text().isEmpty())
                differing << dialog->Table->item(row, ProfileDialog::ParameterColumn)
                                 ->data(ProfileDialog::CodeRole)
                                 .toString();
        sim->Sync();
        // Everything sent up to here, the reads for the comparison included, is left out of the
        // count of sets.
        setsBefore = sim->Received().size();
        Click(dialog->ApplyButton);
        // The same cells now hold the outcome of each set, so a row that was skipped adds nothing
        // to the list.
        for (int row = 0; row < dialog->Table->rowCount(); ++row)
            if (!dialog->Table->item(row, ProfileDialog::ResultColumn)->text().isEmpty())
                results << dialog->Table->item(row, ProfileDialog::ParameterColumn)
                                   ->data(ProfileDialog::CodeRole)
                                   .toString() +
                               "=" + dialog->Table->item(row, ProfileDialog::ResultColumn)->text();
        Click(dialog->CloseButton);
        return true;
    });
    Click(*window, "profileButton");

    EXPECT_EQ(differing, (QStringList{"UNI", "DIR", "LIP"})) << "set-all order";
    EXPECT_EQ(results,
              (QStringList{"UNI=set, verified", "DIR=set, verified", "LIP=set, verified"}));
    ASSERT_TRUE(sim->Sync());
    int sets = 0;
    // A set is known by the 'R' in its command byte; other frames sent since Apply are passed
    // over.
    for (std::size_t i = setsBefore; i < sim->Received().size(); ++i)
        sets += sim->Received()[i][FrameByte::Command] == 'R' ? 1 : 0;
    EXPECT_EQ(sets, 3) << "only the differences were set";
}

TEST_F(FieldJobsTest, StartOnAMissingPortSaysWhy)
{
    window->PresetPort("/dev/px550-no-such-port");
    Click(*window, "startButton");
    const QStringList lines = StatusLines(*window);
    // Exactly two lines: the general notice, then the reason. Fatal, because both are indexed
    // below.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Serial port error");
    EXPECT_EQ(lines[1], "/dev/px550-no-such-port: no such device (is the adapter plugged in?)");
}

class PortReasonTest : public FakeWindowTest
{
};

TEST_F(PortReasonTest, TheSystemsWordsBecomeAReasonTheOperatorCanActOn)
{
    const struct
    {
        const char *systemSays;
        const char *reason;
    } cases[] = {
        // /dev/null is not in the dialout group: joining it would not help.
        {"Permission denied", "/dev/null: permission denied"},
        {"Device or resource busy", "/dev/null: busy (another program has the port open)"},
        {"Input/output error", "/dev/null: cannot open the port (Input/output error)"},
    };
    // Here the open itself fails, and openError supplies the system's words. The first two texts
    // are turned into a reason of their own; the third has none and is quoted in parentheses after
    // the general one.
    link.driver.fail.open = true;
    for (const auto &c : cases) {
        link.driver.openError = c.systemSays;
        Find<QComboBox>(*window, "portBox")->setEditText(QStringLiteral("/dev/null"));
        Click(*window, "startButton");
        // Two lines in each round also show that a START clears the lines of the one before.
        EXPECT_EQ(StatusLines(*window), (QStringList{"Serial port error", c.reason}));
    }
}

using FindUnitsFakeTest = FakeWindowTest;

// Simulated time: 31 silent addresses cost nothing here.
TEST_F(FindUnitsFakeTest, TheThoroughBoxAsksEveryAddressWithTheWindowsThreeTries)
{
    // A fatal failure inside Start() only leaves Start(); this macro ends the test as well.
    ASSERT_NO_FATAL_FAILURE(Start());
    link.driver.respond = [](const DeviceFrame &request) -> std::vector<std::uint8_t> {
        if (request[FrameByte::Address] != 7)
            return {};
        // The same four data bytes answer both requests: read as a device type they are E_SSI,
        // read as a version H1-S6.
        return Bytes(BuildFrame(7, CommandOf(request), {0, 0, 1, 6}, FrameByte::ReplyAck));
    };
    // Frames written before the dialog opens do not belong to either scan.
    const std::size_t before = link.driver.writtenFrames.size();
    std::size_t quick = 0, thorough = 0;
    std::vector<ScanHit> hits;
    WhileModal([&] {
        auto *dialog = window->findChild<FindUnitsDialog *>();
        if (!dialog || dialog->ScansFinished() == 0)
            return false;
        // Taken before the second scan starts, since both scans add to the same list of frames.
        quick = link.driver.writtenFrames.size() - before;
        Click(dialog->ThoroughBox);
        // The whole second scan runs inside this click, so the count on the next line is already
        // final.
        Click(dialog->ScanButton);
        thorough = link.driver.writtenFrames.size() - before - quick;
        hits = dialog->Hits();
        Click(dialog->CancelButton);
        return true;
    });
    Click(*window, "findUnitsButton");
    EXPECT_EQ(quick, 32u + 1u) << "a quick look at each address, the version of unit 7";
    // 31 silent addresses with three tries make 93; unit 7 adds one frame for its type and one for
    // its version, 95 in all.
    EXPECT_EQ(thorough, 31u * 3u + 2u) << "three tries at each silent address";
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].address, 7);
    EXPECT_EQ(hits[0].deviceType, E_SSI);
    EXPECT_EQ(hits[0].softwareVersion, "H1-S6");
}

TEST_F(FieldJobsTest, StartOnAForbiddenPortSaysPermission)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any device";
    StartOnSim({});
    Click(*window, "closeButton");
    // Permissions are checked when a file is opened, so the port had to be closed first. The owner
    // keeps only the right to read, which is not enough for a port that is also written.
    QFile::setPermissions(QString::fromStdString(sim->Path()), QFileDevice::ReadOwner);
    Click(*window, "startButton");
    const QStringList lines = StatusLines(*window);
    // Fatal, because the reason is read from the second line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("permission denied"));
    // A pseudo-terminal belongs to the tty group: the dialout advice would not help.
    EXPECT_FALSE(lines[1].contains("dialout"));
}

TEST_F(FieldJobsTest, PortAndAddressAreRememberedButNotTheType)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("px550.conf");
    StartOnSim({"--unit", "7:E_1Vpp"});
    window->RememberChoices(std::make_unique<RememberedChoices>(
        std::make_unique<QSettings>(file, QSettings::IniFormat)));
    // The first START came before RememberChoices, so the port is closed and started once more to
    // have it kept.
    Click(*window, "closeButton");
    Click(*window, "startButton"); // a successful START keeps the port
    Find<QComboBox>(*window, "addressBox")->setEditText("07");
    Click(DeviceTypeRadio(*window, E_1Vpp));
    ASSERT_TRUE(DeviceTypeRadio(*window, E_1Vpp)->isChecked());

    // A second window on the same driver plays the next run of the program, while the first still
    // exists.
    MainWindow next(&driver);
    auto *nextAddressBox = Find<QComboBox>(next, "addressBox");
    EXPECT_EQ(nextAddressBox->currentText(), "00") << "nothing restored unless asked";
    // QSettings objects on the same file within one process see each other's changes at once, so
    // no sync() is needed before this one reads.
    next.RememberChoices(std::make_unique<RememberedChoices>(
        std::make_unique<QSettings>(file, QSettings::IniFormat)));
    EXPECT_EQ(Find<QComboBox>(next, "portBox")->currentText().toStdString(), sim->Path());
    EXPECT_EQ(nextAddressBox->currentText(), "07");
    // E_1Vpp was the type chosen in the first window; the other two show that no default took its
    // place.
    for (int type : {E_Incr, E_1Vpp, E_SSI})
        EXPECT_FALSE(DeviceTypeRadio(next, type)->isChecked());
}

TEST(ScreenFitTest, AWindowTallerThanTheScreenScrolls)
{
    QWidget window;
    window.setFixedSize(681, 745);
    // 1.5x scaling on a 1000-pixel-high screen leaves 667 logical pixels.
    QWidget *shown = ShowFitted(&window, QRect(0, 0, 1280, 667));
    auto *frame = qobject_cast<QScrollArea *>(shown);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->widget(), &window);
    EXPECT_LE(frame->height(), 667);
    // A maximum above zero means that part of the window is out of view and can be scrolled to.
    EXPECT_GT(frame->verticalScrollBar()->maximum(), 0);
    // The scroll area owns its widget and would delete it too, but `window` lives on the stack.
    // Taking it back first prevents that.
    frame->takeWidget();
    delete frame;

    QWidget fits;
    fits.setFixedSize(681, 745);
    // 745 pixels fit into 1040, so the window itself comes back, without a scroll area around it
    // that would need deleting.
    EXPECT_EQ(ShowFitted(&fits, QRect(0, 0, 1920, 1040)), &fits)
        << "at normal size nothing changes";
}

} // namespace

namespace {

TEST_F(FieldJobsTest, MonitorTimeBoxStampsFrameLinesOnlyWhileTicked)
{
    StartOnSim({"--address", "0", "--still"});
    Click(*window, "monitorButton"); // show the monitor
    Click(*window, "positionReadButton");
    const QStringList plain = TraceLines(*window);
    // One exchange makes three lines: a separator, the request and the reply.
    ASSERT_EQ(plain.size(), 3);
    EXPECT_TRUE(plain[1].startsWith("Tx: 7C")) << plain[1].toStdString();

    MessageMonitor *monitor = Monitor(*window);
    Click(monitor->timeCheckBox);
    // Removes the lines from before the tick, so the three read below all come from the second
    // exchange.
    Click(monitor->clearButton);
    Click(*window, "positionReadButton");
    const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (Tx|Rx): 7C"));
    const QStringList lines = TraceLines(*window);
    ASSERT_EQ(lines.size(), 3);
    // The separator gets no time, only the frame lines do.
    EXPECT_EQ(lines[0], "  ");
    EXPECT_TRUE(stamped.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(stamped.match(lines[2]).hasMatch()) << lines[2].toStdString();
    // The stamp takes 13 characters: 12 for hh:mm:ss.zzz and one space. What follows must equal
    // the request line from before the tick.
    EXPECT_EQ(lines[1].mid(13), plain[1]) << "the frame columns are unchanged after the time";

    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    monitor->SaveTraceDialog = [&] { return path; };
    Click(monitor->saveTraceButton);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the lines as shown, times included, and each one, the last too, ends in CR
    // LF.
    EXPECT_EQ(saved.readAll(), (lines.join("\r\n") + "\r\n").toUtf8());
}

TEST(ProgramOptionsTest, HelpAndVersionNeedNoDisplayAndUnknownOptionsAreRefused)
{
    // Qt's own options are Qt's to know: an unknown option is told once the application object
    // (and so a display, here -platform offscreen) has taken them.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *output;
    } cases[] = {
        {{"--help"}, 0, "Usage: px550 [--port PATH]"},
        {{"-h"}, 0, "Usage: px550"},
        {{"--version"}, 0, "px550 " PX550_VERSION "\n"},
        {{"-stylesheet", "x.qss", "-v"}, 0, "px550 " PX550_VERSION "\n"},
        {{"-platform", "offscreen", "-reverse", "--bogus"}, 2, "unknown option \"--bogus\""},
        {{"-platform", "offscreen", "-style", "fusion", "--port", "X", "--bogus"},
         2,
         "unknown option \"--bogus\""},
        {{"-platform", "offscreen", "--port=/dev/null", "-widgetcount", "fusion"},
         2,
         "unknown option \"fusion\""},
        {{"--port"}, 2, "--port needs a path"},
        {{"--port", "X", "--port"}, 2, "--port needs a path"},
        {{"--port", "px550://127.0.0.1:5550/press", "--lend-cafile"},
         2,
         "--lend-cafile needs a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PX550_PATH), c.arguments);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QByteArray output = program.readAllStandardOutput() + program.readAllStandardError();
        EXPECT_TRUE(output.contains(c.output)) << output.constData();
    }
}

} // namespace

namespace {

TEST_F(FieldJobsTest, CsvWithTimeHasARowPerListEntryAndThePlainSaveStaysAsItWas)
{
    StartOnSim({"--still"});
    Click(*window, "graphButton"); // the graph panel and its list
    for (const char *pos : {"POS=5", "POS=-17", "POS=4096"}) {
        sim->Control(std::string("param ") + pos);
        Click(*window, "positionReadButton");
        QThread::msleep(3); // distinct receive times
    }
    QTemporaryDir dir;
    QString chosenFilter;
    QString path;
    QString offered;
    // The request comes by reference, because the choice of filter goes back through it. The
    // filter and path are captured by reference too, so each save below only changes the
    // variables.
    window->SetSaveDialog([&](SaveDialogRequest &request) {
        offered = request.filter + ";;" + request.extraFilter;
        request.selectedFilter = chosenFilter;
        return path;
    });
    window->SetErrorBox([](const QString &error) { ADD_FAILURE() << error.toStdString(); });

    chosenFilter = "CSV with time (*.csv)";
    path = dir.filePath("positions.csv");
    Click(*window, "saveDataButton");
    EXPECT_EQ(offered, "Text files:  *.txt (*.txt);;All files (*.*);;CSV with time (*.csv)");
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Splitting at LF leaves the CR at the end of each line, which is why the header and the row
    // pattern end in one.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // header, three rows, and the empty rest after the last CR LF
    EXPECT_EQ(lines[0], "time,count,position\r");
    // A row is a UTC time with milliseconds, the count as a bare number and the list's text in
    // quotes, such as 5,"5" after the time.
    const QRegularExpression row(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z),(-?\\d+),\"([^\"]*)\"\r$"));
    const char *counts[] = {"5", "-17", "4096"};
    QDateTime last;
    for (int i = 0; i < 3; ++i) {
        const auto match = row.match(QString::fromUtf8(lines[i + 1]));
        ASSERT_TRUE(match.hasMatch()) << lines[i + 1].constData();
        EXPECT_EQ(match.captured(2), counts[i]);
        EXPECT_EQ(match.captured(3), counts[i]) << "the text as the list shows it";
        const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        // The first row has nothing before it: `last` is still invalid then. The later ones must
        // be strictly newer.
        EXPECT_TRUE(!last.isValid() || time > last);
        last = time;
    }

    // A successful save empties the list, times and all: the next file has only what came
    // after it.
    const auto readPositions = [&] {
        for (const char *pos : {"POS=1", "POS=2"}) {
            sim->Control(std::string("param ") + pos);
            Click(*window, "positionReadButton");
        }
    };
    readPositions();
    path = dir.filePath("after.csv");
    Click(*window, "saveDataButton");
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QList<QByteArray> afterLines = after.readAll().split('\n');
    // Header, two rows and the empty rest make 4; if the three saved rows had stayed, there would
    // be 7.
    ASSERT_EQ(afterLines.size(), 4);
    EXPECT_TRUE(afterLines[1].contains(",1,\"1\"")) << afterLines[1].constData();
    EXPECT_TRUE(afterLines[2].contains(",2,\"2\"")) << afterLines[2].constData();

    // The designed plain list: byte for byte what it always was.
    readPositions();
    // With no filter chosen the save falls back to the plain list, although the saves before it
    // were CSV.
    chosenFilter.clear();
    path = dir.filePath("positions.txt");
    Click(*window, "saveDataButton");
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // No header, no times and no quotes, and again only the positions read since the last save.
    EXPECT_EQ(plain.readAll(), "1\r\n2\r\n");
}

} // namespace
