#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A file that can't be opened reads as empty bytes. For the saved profile, SetUp has already made
// sure that the backup succeeded.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT leaves just this function, and the caller goes on with the file as it was. The bytes
// are flushed when the QFile is destroyed on return, so the tool started next reads them all.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Two rotary SSI encoders configured differently, and a magnetic sensor.
class CtlProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unit 2 differs from unit 1 in PPR, DIR and PRO, and diff has to find just these three.
        // Its fault garbles the echo when REV is set, and unit 7 is there to be of another type.
        sim = std::make_unique<SimProcess>(QStringList{
            "--unit", "1:E_SSI", "--unit", "2:E_SSI", "--unit", "7:M_Sens", "--param", "2:PPR=1000",
            "--param", "2:DIR=1", "--param", "2:PRO=1", "--fault", "2:bad-echo=RREV"});
        ASSERT_TRUE(sim->Started());
        // The tool writes the profile itself, so the tests that replace text in it depend on its
        // exact spelling, down to the blank after a colon.
        profile = TempPath(QStringLiteral("unit1.json"));
        const CtlRun backup = RunCtl(On(sim->Path(), 1) + QStringList{"backup", "-o", profile});
        ASSERT_EQ(backup.exitCode, 0) << backup.err.constData();
    }
    std::string Port() const { return sim->Path(); }

    std::unique_ptr<SimProcess> sim;
    QString profile;
};

TEST_F(CtlProfileTest, BackupHoldsTheTypesParametersAsTextsAndNumbers)
{
    const QJsonObject root = QJsonDocument::fromJson(ReadFile(profile)).object();
    EXPECT_EQ(root["format"].toString(), "px550-unit-profile");
    EXPECT_EQ(root["deviceType"].toString(), "E_SSI");
    // The address stands beside the parameters and not among them, so a clone does not give a
    // second unit the same address.
    EXPECT_EQ(root["address"].toInt(), 1);
    EXPECT_EQ(root["softwareVersion"].toString(), "H1-S5");
    EXPECT_TRUE(root["tool"].toString().startsWith("px550ctl "));
    // QJsonObject returns its keys sorted, so the list expected below is alphabetical and not in
    // the order of the tool's table.
    const QJsonObject parameters = root["parameters"].toObject();
    // Exactly the rows an E_SSI shows, without D_type and SW vers.
    EXPECT_EQ(parameters.keys(), (QStringList{"COD", "DEC", "DIR", "DST", "EIN", "FOR", "LIM",
                                              "LIP", "OFF", "PPR", "PRO", "REF", "REV", "UNI"}));
    // A parameter with a list of choices is saved as the choice's text, one that takes a number as
    // a number.
    EXPECT_EQ(parameters["DIR"].toString(), "Up");
    EXPECT_EQ(parameters["FOR"].toString(), "13-25");
    EXPECT_EQ(parameters["PPR"].toInt(), 4096);
}

TEST_F(CtlProfileTest, CloneToAUnitOfTheSameTypeThenDiffShowsNothing)
{
    const CtlRun before = RunCtl(On(Port(), 2) + QStringList{"diff", profile});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_TRUE(before.out.contains("PPR: file 4096, unit 1000")) << before.out.constData();
    EXPECT_TRUE(before.out.contains("DIR: file Up, unit Down")) << before.out.constData();
    EXPECT_TRUE(before.out.contains("PRO: file Shift, unit Tree")) << before.out.constData();
    // Three lines and no more: everything else is equal on the two units.
    EXPECT_EQ(before.out.count('\n'), 3) << before.out.constData();

    // Unit 2 refuses its N_turns set (bad echo): apply names it and fails, the others are set.
    const CtlRun apply = RunCtl(On(Port(), 2) + QStringList{"apply", "--all", profile});
    // REV is the same on both units, as the diff above didn't list it. --all sends equal values
    // too, and that is what brings the fault into play. One failed set is enough for exit code 1.
    EXPECT_EQ(apply.exitCode, 1) << apply.out.constData() << apply.err.constData();
    EXPECT_TRUE(apply.out.contains("REV=4096  set FAILED")) << apply.out.constData();
    EXPECT_TRUE(apply.out.contains("PPR=4096  set and verified (was 1000)"))
        << apply.out.constData();

    // REV was equal before the apply, so its failed set leaves no difference behind and the diff
    // can be empty.
    const CtlRun after = RunCtl(On(Port(), 2) + QStringList{"diff", profile});
    EXPECT_EQ(after.exitCode, 0) << after.out.constData();
    EXPECT_TRUE(after.out.isEmpty()) << after.out.constData();
}

TEST_F(CtlProfileTest, DryRunAndUnchangedUnitSendNoSet)
{
    const CtlRun dry = RunCtl(On(Port(), 2) + QStringList{"apply", "--dry-run", profile});
    EXPECT_EQ(dry.exitCode, 1); // differences remain
    EXPECT_TRUE(dry.out.contains("PPR=4096  would set (was 1000)")) << dry.out.constData();
    ASSERT_TRUE(sim->Sync());
    // The record starts with the backup in SetUp, which also just reads. The third byte of a frame
    // is the first letter of the command, T for a read.
    for (const DeviceFrame &frame : sim->Received())
        EXPECT_EQ(frame[2], 'T') << "only reads: " << FrameHex(frame);

    // Unit 1 still holds what its own profile says, so there is nothing left to differ and the
    // exit code is 0, unlike the dry run above.
    const CtlRun same = RunCtl(On(Port(), 1) + QStringList{"apply", profile});
    EXPECT_EQ(same.exitCode, 0) << same.out.constData();
}

TEST_F(CtlProfileTest, AChangedParameterIsOneDiffLine)
{
    // On the command line a code may be in lower case. In a profile it may not, as one of the bad
    // profiles below shows.
    ASSERT_EQ(RunCtl(On(Port(), 1) + QStringList{"set", "uni=Inch"}).exitCode, 0);
    const CtlRun diff = RunCtl(On(Port(), 1) + QStringList{"diff", profile});
    EXPECT_EQ(diff.exitCode, 1);
    // The whole output is compared, so a second line or a closing remark would fail the test.
    EXPECT_EQ(diff.out, "UNI: file Dec, unit Inch\n");
}

TEST_F(CtlProfileTest, BadProfilesAreRefusedBeforeAnythingIsSent)
{
    const QByteArray good = ReadFile(profile);
    // Each case changes the good profile in one place; a malformed one is cut in half.
    const struct
    {
        const char *what;
        // Null for the malformed case, which has nothing to replace and is cut in half instead.
        const char *from;
        const char *to;
        // Part of what stderr has to say, enough to show that the profile was refused for this
        // reason and not for another.
        const char *message;
    } cases[] = {
        {"malformed", nullptr, nullptr, "line "},
        {"unknown code", "\"PPR\"", "\"PPX\"", "parameters.PPX\": unknown parameter code"},
        {"value not in the list", "\"DIR\": \"Up\"", "\"DIR\": \"Sideways\"",
         "must be one of Up, Down"},
        {"value wider than its byte", "\"DEC\": 0", "\"DEC\": 300", "\"300\" out of range 0..3"},
        {"a fraction", "\"PPR\": 4096", "\"PPR\": 2048.5",
         "key \"parameters.PPR\": 2048.5 is not a whole number"},
        {"value outside its range", "\"PPR\": 4096", "\"PPR\": 0",
         "\"0\" out of range 1..2147483647 (--force"},
        {"parameter the type lacks", "\"COD\"", "\"PIT\"", "E_SSI has no such parameter"},
        // JSON keeps one of two equal keys without a word; a NUL would cut every message
        // showing it.
        {"two parameter objects", "\"softwareVersion\"",
         "\"parameters\": {\"PPR\": 5}, \"softwareVersion\"", "key \"parameters\" appears twice"},
        {"a key twice, once escaped", "\"PPR\": 4096", "\"PPR\": 4096, \"P\\u0050R\": 5",
         "key \"parameters.PPR\" appears twice"},
        {"a NUL in a value", "\"DIR\": \"Up\"", "\"DIR\": \"U\\u0000p\"",
         "key \"parameters.DIR\": a control character (U+0000)"},
        {"a code spelt otherwise", "\"PPR\"", "\"ppr\"", "parameters.ppr\": write the code as PPR"},
    };
    const QString bad = TempPath(QStringLiteral("bad.json"));
    ASSERT_TRUE(sim->Sync());
    // The backup in SetUp is already on record, so the checks below count from here and not from
    // zero.
    const std::size_t framesBefore = sim->Received().size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = good;
        // Guards the case itself: if the backup came to spell this text differently, replace would
        // find nothing and a good profile would be tested as a bad one.
        if (c.from)
            ASSERT_GT(bytes.count(c.from), 0) << c.from;
        WriteFile(bad, c.from ? bytes.replace(c.from, c.to) : good.left(good.size() / 2));
        // diff has to refuse as strictly as apply, although it sets nothing.
        for (const char *command : {"diff", "apply"}) {
            const CtlRun run = RunCtl(On(Port(), 2) + QStringList{command, bad});
            EXPECT_EQ(run.exitCode, 2) << command;
            // The message has to show the value as the file has it: 300 squeezed into a byte would
            // have turned up as 44.
            EXPECT_TRUE(run.err.contains(c.message)) << command << ": " << run.err.constData();
        }
    }
    ASSERT_TRUE(sim->Sync());
    // Eleven bad profiles with two commands each make 22 runs without a single frame, not even the
    // read of the type.
    EXPECT_EQ(sim->Received().size(), framesBefore) << "nothing on the wire";

    // A profile of another device type: refused after the type read, nothing set.
    const CtlRun otherType = RunCtl(On(Port(), 7) + QStringList{"apply", profile});
    // The file is good in itself, so the tool has to ask the unit for its type before it can
    // refuse. That read is the one extra frame counted below.
    EXPECT_EQ(otherType.exitCode, 2);
    EXPECT_TRUE(otherType.err.contains("the profile is for E_SSI")) << otherType.err.constData();
    ASSERT_TRUE(sim->Sync());
    EXPECT_EQ(sim->Received().size(), framesBefore + 1) << "the type read only";
}

// The codes of `output`'s lines (text: "CODE=VALUE  outcome", JSON: the entries' status) whose
// outcome starts with `outcome`.
QSet<QString> CodesWhere(const QByteArray &output, bool json, const QString &outcome)
{
    // Several outcomes in the text output begin with "set" ("set and verified", "set FAILED",
    // "set, but"), so callers have to pass enough of the text to tell them apart.
    QSet<QString> codes;
    if (json) {
        for (const QJsonValue &entry : QJsonDocument::fromJson(output).array())
            if (entry["status"].toString().startsWith(outcome))
                codes.insert(entry["code"].toString());
        return codes;
    }
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        // Two blanks part the value from the outcome: "PPR=2048  set and verified (was 4096)"
        // gives the code PPR. Lines without such a gap are passed over.
        const qsizetype gap = text.indexOf(QStringLiteral("  "));
        if (gap > 0 && text.mid(gap + 2).startsWith(outcome))
            codes.insert(text.left(text.indexOf(QLatin1Char('='))));
    }
    return codes;
}

// A QSet has no fixed order. Sorted text makes two sets comparable, and a failure then prints the
// codes that differ.
std::string Sorted(const QSet<QString> &codes)
{
    QStringList list(codes.begin(), codes.end());
    list.sort();
    return list.join(' ').toStdString();
}

// An apply cut short, by Ctrl-C or by a unit that falls silent, says exactly what it set.
TEST(CtlApplyCutTest, AnApplyCutShortSaysExactlyWhatItSet)
{
    const QStringList presets = {"PPR=2048", "DEC=2",  "DST=1000", "LIP=50", "LIM=10", "OFF=3",
                                 "REF=9",    "REV=12", "DIR=1",    "COD=1",  "UNI=1"};
    // The codes on which the two units differ. All of them have three characters, so the part
    // before the equals sign is left(3).
    QSet<QString> codes;
    for (const QString &preset : presets)
        codes.insert(preset.left(3));
    const struct
    {
        const char *cut;
        bool json;
        // 130 is the shell's convention for a run ended by SIGINT, 128 + 2. 4 is the code for a
        // unit that doesn't answer.
        int exitCode;
        // The same outcome in two spellings: this one appears in the text output, the next as the
        // status in the JSON output.
        const char *notSetText;
        const char *notSetStatus;
    } cases[] = {
        {"Ctrl-C", false, 130, "NOT set (interrupted)", "interrupted"},
        {"Ctrl-C", true, 130, "NOT set (interrupted)", "interrupted"},
        {"silence", false, 4, "NOT set (the unit stopped answering)", "not reached"},
        {"silence", true, 4, "NOT set (the unit stopped answering)", "not reached"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cut) + (c.json ? " --json" : " text"));
        // Unit 1 differs from unit 2 in eleven parameters; true line timing leaves time to
        // cut in between them.
        QStringList arguments{"--pace", "--unit", "1:E_SSI", "--unit", "2:E_SSI"};
        for (const QString &preset : presets)
            arguments << "--param"
                      << "1:" + preset;
        SimProcess sim(arguments);
        ASSERT_TRUE(sim.Started());
        const QString profile = TempPath(QStringLiteral("eleven.json"));
        ASSERT_EQ(RunCtl(On(sim.Path(), 1) + QStringList{"backup", "-o", profile}).exitCode, 0);

        // A QProcess of the test's own, because RunCtl hands back a finished run and this one has
        // to be cut while it is going on.
        QProcess apply;
        apply.start(QStringLiteral(PX550CTL_PATH),
                    On(sim.Path(), 2) + (c.json ? QStringList{"--json"} : QStringList{}) +
                        QStringList{"apply", profile});
        ASSERT_TRUE(apply.waitForStarted(5000));
        // Ctrl-C comes once the first set has reached the unit, the silence once the second has
        // (so that one set was surely verified before it).
        const auto aSetArrived = [&sim, &c] {
            // Any command that doesn't begin with T counts as a set. The simulator is asked anew
            // at each poll while apply goes on working.
            const std::vector<DeviceFrame> frames = sim.Received();
            return std::count_if(frames.begin(), frames.end(), [](const DeviceFrame &f) {
                       return f[FrameByte::Command] != 'T';
                   }) >= (std::string(c.cut) == "Ctrl-C" ? 1 : 2);
        };
        // After ten seconds the wait gives up, so an apply that sends no set makes the checks
        // below fail instead of hanging the test.
        QElapsedTimer timer;
        timer.start();
        while (!aSetArrived() && timer.elapsed() < 10000)
            QThread::msleep(5);
        // The signal goes to the tool alone, so the simulator lives on and can be asked
        // afterwards. The silence is made at unit 2, and the line itself stays open.
        if (std::string(c.cut) == "Ctrl-C")
            ::kill(static_cast<pid_t>(apply.processId()), SIGINT);
        else
            ASSERT_TRUE(sim.Control("unit 2 fault silent"));
        ASSERT_TRUE(apply.waitForFinished(20000));
        const QByteArray out = apply.readAllStandardOutput();
        const QByteArray err = apply.readAllStandardError();
        EXPECT_EQ(apply.exitCode(), c.exitCode) << err.constData();
        EXPECT_TRUE(err.contains("apply stopped")) << err.constData();

        const QSet<QString> set = CodesWhere(
            out, c.json, c.json ? QStringLiteral("verified") : QStringLiteral("set and verified"));
        // (Parameters equal on both units are listed not set too.)
        const QSet<QString> notSet =
            CodesWhere(out, c.json, QString::fromLatin1(c.json ? c.notSetStatus : c.notSetText)) &
            codes;
        // Something was set and something was not, which proves that the cut fell in the middle;
        // otherwise the comparisons below would show little.
        EXPECT_FALSE(set.isEmpty()) << out.constData();
        EXPECT_TRUE(notSet.intersects(codes)) << out.constData();
        EXPECT_FALSE(set.intersects(notSet));
        // The unit itself agrees: what was said set no longer differs, what was said not set
        // still does, and every parameter still differing was said not set, or failed or
        // unconfirmed when the silence fell inside its set.
        ASSERT_TRUE(sim.Control("clear-faults"));
        // A new process reads the unit once the fault is cleared, since a silent unit could not
        // answer the diff.
        const CtlRun diff = RunCtl(On(sim.Path(), 2) + QStringList{"diff", profile});
        QSet<QString> differing;
        for (const QByteArray &line : Lines(diff.out))
            differing.insert(QString::fromUtf8(line.left(line.indexOf(':'))));
        // A parameter reported as verified that still differs would be a false report.
        EXPECT_FALSE(differing.intersects(set)) << out.constData();
        // The other direction: each parameter reported as not set must still differ from the file,
        // so none was written without being named.
        EXPECT_TRUE(differing.contains(notSet)) << out.constData();
        const QSet<QString> failed = CodesWhere(
            out, c.json, c.json ? QStringLiteral("failed") : QStringLiteral("set FAILED"));
        // Sets that went out but whose value could not be confirmed, kept apart from those that
        // failed outright.
        const QSet<QString> unconfirmed = CodesWhere(
            out, c.json, c.json ? QStringLiteral("differs") : QStringLiteral("set, but"));
        EXPECT_TRUE((notSet + failed + unconfirmed).contains(differing)) << out.constData();
        // The report leaves no gap: if three of the eleven were verified, the other eight have to
        // be named under one of the other outcomes. The sorted text shows which code is missing.
        EXPECT_EQ(Sorted(codes - set), Sorted(notSet + failed + unconfirmed)) << out.constData();
    }
}

TEST(CtlProfileFileTest, OnlyARegularFileOfAtMostAMegabyteIsRead)
{
    const QString fifo = TempPath(QStringLiteral("profile.fifo"));
    // Opening a FIFO for reading waits for a writer, so the tool has to look at the kind of file
    // before it opens it the usual way.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = TempPath(QStringLiteral("big.json"));
    // One byte over the limit; a file of exactly 1024 * 1024 bytes may still be read. It holds
    // blanks, which are no JSON either, so the message shows that the size was checked first.
    WriteFile(big, QByteArray(1024 * 1024 + 1, ' '));
    const struct
    {
        QString path;
        const char *message;
    } cases[] = {
        {fifo, "not a regular file"}, // no writer: opening it would wait for ever
        {QStringLiteral("/dev/zero"), "not a regular file"}, // would never end
        {TempPath({}), "is a directory"},
        {big, "too big for a profile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The port is never reached: the profile is refused first, at once.
        const CtlRun run = RunCtl({"--port", "/dev/null", "diff", c.path}, 5000);
        // /dev/null is no line with a unit on it. If the port were tried first, the run would end
        // with another message than the one expected for the file.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
}

TEST_F(CtlProfileTest, BadValuesOnTheCommandLineSendNothing)
{
    ASSERT_TRUE(sim->Sync());
    const std::size_t framesBefore = sim->Received().size();
    // Mistakes that show without knowing the unit's type, so they have to be refused before a
    // single frame goes out.
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"get", "XYZ"}, "unknown parameter code \"XYZ\""},
        {{"set", "PPR"}, "write CODE=VALUE"},
        {{"set", "QQQ=1"}, "unknown parameter code \"QQQ\""},
    };
    for (const auto &c : cases) {
        const CtlRun run = RunCtl(On(Port(), 1) + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
    ASSERT_TRUE(sim->Sync());
    EXPECT_EQ(sim->Received().size(), framesBefore);

    // A value is checked against the unit's type, read first; no set follows a bad one.
    const CtlRun run = RunCtl(On(Port(), 1) + QStringList{"set", "PPR=5", "DIR=Sideways"});
    // PPR=5 is valid and comes first, yet it isn't sent: the tool checks all the values of the
    // command before it makes the first set.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("DIR=Sideways: must be one of Up, Down")) << run.err.constData();
    ASSERT_TRUE(sim->Sync());
    // ASSERT, because back() in the next line needs at least one frame.
    ASSERT_EQ(sim->Received().size(), framesBefore + 1);
    // FrameHex writes two digits and a blank per byte, so position 6 skips two bytes, and 11
    // characters are the four bytes of T, D, E and V.
    EXPECT_EQ(FrameHex(sim->Received().back()).substr(6, 11), "54 44 45 56") << "TDEV only";
}

TEST_F(CtlProfileTest, ApplyOnlySetsTheChosenCodes)
{
    // Unit 2 differs from the profile in PPR, DIR and PRO.
    ASSERT_TRUE(sim->Sync());
    const std::size_t framesBefore = sim->Received().size();
    const struct
    {
        const char *only;
        const char *message;
    } refused[] = {
        {"PPR,XYZ", "unknown parameter code \"XYZ\""},
        {"PIT", "PIT is not in the profile"}, // an E_SSI has no pitch
        {"ADR", "ADR is set only with --set-address"},
    };
    for (const auto &c : refused) {
        const CtlRun run = RunCtl(On(Port(), 2) + QStringList{"apply", "--only", c.only, profile});
        EXPECT_EQ(run.exitCode, 2) << c.only;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
    ASSERT_TRUE(sim->Sync());
    EXPECT_EQ(sim->Received().size(), framesBefore) << "nothing sent";

    const CtlRun only = RunCtl(On(Port(), 2) + QStringList{"apply", "--only", "pro,PPR", profile});
    EXPECT_EQ(only.exitCode, 0) << only.out.constData() << only.err.constData();
    EXPECT_EQ(only.out, "PPR=4096  set and verified (was 1000)\n"
                        "PRO=Shift  set and verified (was Tree)\n");
    ASSERT_TRUE(sim->Sync());
    QStringList sets;
    const std::vector<DeviceFrame> received = sim->Received();
    for (std::size_t i = framesBefore; i < received.size(); ++i)
        if (received[i][FrameByte::Command] == 'R')
            sets << QString::fromLatin1(CommandOf(received[i]).data(), 4);
    EXPECT_EQ(sets, (QStringList{"RPPR", "RPRO"}));

    const CtlRun diff = RunCtl(On(Port(), 2) + QStringList{"diff", profile});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(diff.out, "DIR: file Up, unit Down\n") << "left as it was";
}

} // namespace
