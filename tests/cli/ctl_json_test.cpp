/*
 * Checks px550ctl's output under --json the way a script would take it: whole documents on
 * standard output, and one object per line on stderr and from a stream. The fixture starts a new
 * virtual encoder with known settings for each test, and its Json method runs the tool against
 * that unit. The free Json and JsonLines functions parse what comes back and report bad JSON as a
 * failure themselves. Inside the tests the method hides the free function of the same name, which
 * is why they write ::Json when they parse.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// A parse error is recorded with EXPECT and the empty document is still returned, so the caller
// carries on and its own checks fail too. ASSERT can't be used here, because it needs a function
// that returns void.
QJsonDocument Json(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.constData();
    return document;
}

// Every line of stderr under --json is one object.
std::vector<QJsonObject> JsonLines(const QByteArray &bytes)
{
    std::vector<QJsonObject> objects;
    // The output ends with a newline, so split yields an empty last piece, which is no JSON and
    // has to be passed over.
    for (const QByteArray &line : bytes.split('\n'))
        if (!line.isEmpty())
            objects.push_back(Json(line).object());
    return objects;
}

// An incremental encoder standing still at count 1234, shown with two decimals in mm.
class CtlJsonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // POS=1234 with DEC=2 is shown as 12.34, and --still keeps the count there so the tests
        // can compare exact values. The fault concerns the set of DST alone (R before the code
        // sets, T reads), so the other codes behave normally.
        sim = std::make_unique<SimProcess>(QStringList{"--unit", "5:E_Incr", "--param", "5:DEC=2",
                                                       "--param", "5:POS=1234", "--still",
                                                       "--fault", "5:bad-echo=RDST"});
        ASSERT_TRUE(sim->Started());
    }
    CtlRun Json(const QStringList &arguments)
    {
        return RunCtl(On(sim->Path(), 5) + QStringList{"--json"} + arguments);
    }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(CtlJsonTest, NumbersAreNumbersAndListEntriesTheirTexts)
{
    const CtlRun get = Json({"get", "PPR", "DIR"});
    ASSERT_EQ(get.exitCode, 0) << get.err.constData();
    const QJsonObject values = ::Json(get.out).object();
    // Qt has one type for JSON numbers, so isDouble is true for whole numbers as well. The check
    // matters because a quoted "4096" has to be told from a number.
    EXPECT_TRUE(values["PPR"].isDouble());
    EXPECT_EQ(values["PPR"].toInteger(), 4096);
    EXPECT_EQ(values["DIR"].toString(), "Up");

    // Both commands have to give the position under the same keys, so a script can read either.
    for (const char *command : {"info", "position"}) {
        SCOPED_TRACE(command);
        const CtlRun run = Json({command});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QJsonObject position = ::Json(run.out).object();
        EXPECT_TRUE(position["count"].isDouble());
        EXPECT_EQ(position["count"].toInteger(), 1234);
        EXPECT_EQ(position["text"].toString(), "12.34");
        EXPECT_EQ(position["unit"].toString(), "mm");
        EXPECT_EQ(position["address"].toInt(), 5);
    }
}

TEST_F(CtlJsonTest, SetResultsAreObjectsWithTheUnitsValue)
{
    // DST's echo comes back garbled though the unit stores it.
    const CtlRun set = Json({"set", "--verify", "PPR=2048", "DIR=Down", "DST=1000"});
    // One failed set out of three makes the run exit with 1, yet the result still lists all three.
    EXPECT_EQ(set.exitCode, 1);
    const QJsonArray results = ::Json(set.out).array();
    ASSERT_EQ(results.size(), 3);
    const QJsonObject ppr = results[0].toObject();
    EXPECT_EQ(ppr["code"].toString(), "PPR");
    EXPECT_TRUE(ppr["value"].isDouble());
    EXPECT_EQ(ppr["value"].toInteger(), 2048);
    EXPECT_EQ(ppr["status"].toString(), "verified");
    EXPECT_EQ(ppr["unit"].toInteger(), 2048);
    EXPECT_EQ(results[1].toObject()["value"].toString(), "Down");
    EXPECT_EQ(results[1].toObject()["unit"].toString(), "Down");
    EXPECT_EQ(results[2].toObject()["status"].toString(), "failed");
    // The failed entry shows 1000, the very value that was sent: "failed" speaks of the exchange
    // and "unit" of what the unit holds, so a script has to look at both.
    EXPECT_EQ(results[2].toObject()["unit"].toInteger(), 1000);
}

TEST_F(CtlJsonTest, ErrorsAndStatisticsAreJsonOnStderr)
{
    // A value out of range, a command cut short and an unknown code. "inf" is refused although it
    // is the beginning of "info": commands can't be abbreviated.
    for (const QStringList &arguments :
         {QStringList{"set", "PPR=0"}, QStringList{"inf"}, QStringList{"get", "XYZ"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CtlRun run = Json(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        const std::vector<QJsonObject> lines = JsonLines(run.err);
        // ASSERT, since lines[0] on an empty vector would be undefined behaviour.
        ASSERT_EQ(lines.size(), 1u) << run.err.constData();
        EXPECT_FALSE(lines[0]["error"].toString().isEmpty());
        EXPECT_EQ(lines[0]["exitCode"], 2);
    }
    // No unit has address 9, so the request goes unanswered, which has its own exit code. RunCtl
    // is called directly because the Json method is tied to address 5.
    const CtlRun silent = RunCtl(On(sim->Path(), 9) + QStringList{"--json", "info"});
    EXPECT_EQ(silent.exitCode, 4);
    EXPECT_EQ(JsonLines(silent.err).at(0)["exitCode"], 4);

    const CtlRun stats = Json({"--stats", "get", "PPR"});
    ASSERT_EQ(stats.exitCode, 0);
    // The statistics go to stderr, so standard output stays the one document a script parses.
    const std::vector<QJsonObject> lines = JsonLines(stats.err);
    ASSERT_EQ(lines.size(), 1u) << stats.err.constData();
    EXPECT_EQ(lines[0]["stats"]["transactions"].toInt(), 2) << "the type, then PPR";
    EXPECT_TRUE(lines[0]["stats"]["responseMs"]["median"].isDouble());
}

TEST_F(CtlJsonTest, StreamWritesJsonLines)
{
    const CtlRun stream = Json({"stream", "--cycle", "100", "--count", "3"});
    ASSERT_EQ(stream.exitCode, 0) << stream.err.constData();
    const std::vector<QJsonObject> rows = JsonLines(stream.out);
    ASSERT_EQ(rows.size(), 3u) << stream.out.constData();
    for (const QJsonObject &row : rows) {
        EXPECT_EQ(row["count"].toInteger(), 1234);
        EXPECT_EQ(row["text"].toString(), "12.34");
        EXPECT_TRUE(row["ms"].isDouble());
        // The Z marks the time as UTC, so rows written in different time zones can be compared.
        EXPECT_TRUE(row["time"].toString().endsWith('Z'));
    }
    // The closing summary is an object on stderr and not a fourth row in the stream.
    EXPECT_EQ(JsonLines(stream.err).at(0)["rows"].toInt(), 3);
}

// What scripts read carries the shown number as a number, and never the locale's comma.
TEST_F(CtlJsonTest, PositionsCarryTheirValueWhateverTheLocale)
{
    // In a German locale 12.34 is written 12,34, which would break a JSON number and add a column
    // to a CSV row. LC_ALL overrides LANG; both are set so that code looking at just one of them
    // sees German too.
    const auto german = [](QProcess &process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        process.setProcessEnvironment(environment);
    };
    const QStringList at5 = On(sim->Path(), 5);
    for (const QStringList &command : {QStringList{"info"}, QStringList{"position"},
                                       QStringList{"stream", "--cycle", "100", "--count", "1"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CtlRun run = RunCtl(at5 + QStringList{"--json"} + command, 20000, german);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        // A stream writes JSON Lines, the others one indented object.
        const QJsonObject position = command[0] == "stream"
                                         ? JsonLines(run.out).at(0)
                                         : QJsonDocument::fromJson(run.out).object();
        EXPECT_EQ(position["count"].toInteger(), 1234);
        // An exact comparison is right here: the text 12.34 parses to the same double as the
        // literal, whereas a rounding tail in the output would have to fail.
        EXPECT_EQ(position["value"].toDouble(), 12.34);
        EXPECT_EQ(position["text"].toString(), "12.34");
        EXPECT_EQ(position["unit"].toString(), "mm");
    }
    const CtlRun info = RunCtl(at5 + QStringList{"info"}, 20000, german);
    EXPECT_TRUE(info.out.contains("position 12.34 mm (count 1234)")) << info.out.constData();
    const CtlRun csv =
        RunCtl(at5 + QStringList{"stream", "--cycle", "100", "--count", "1"}, 20000, german);
    ASSERT_EQ(csv.exitCode, 0) << csv.err.constData();
    const QList<QByteArray> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2);
    // Rows end in CR LF and are split at the LF, so the CR is still there.
    EXPECT_EQ(lines[0], "time,ms,address,count,position,value\r");
    // The time fields differ from run to run, so only the end is compared. The position is quoted
    // text, and the value after it is the bare number.
    EXPECT_TRUE(lines[1].endsWith(",5,1234,\"12.34\",12.34\r")) << lines[1].constData();
}

} // namespace
