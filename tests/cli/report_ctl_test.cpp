// px550ctl report against the virtual line, read from outside: pdftotext for the values,
// pdfinfo for the paper, pdftoppm for a page that renders.
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A tool of poppler-utils; its standard output, or none when it is missing or fails.
std::optional<QByteArray> Poppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(30000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The text of the page(s) of the unit at `address`: from its title to the next unit's.
QString UnitPages(const QString &text, int address)
{
    const QString title =
        QStringLiteral("Unit at address %1").arg(address, 2, 10, QLatin1Char('0'));
    const qsizetype start = text.indexOf(title);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(QStringLiteral("Unit at address "), start + title.size());
    return text.mid(start, end < 0 ? -1 : end - start);
}

// A row of a table in pdftotext's layout: the code at the start, then the value as a word.
bool HasRow(const QString &pages, const QString &code, const QString &value)
{
    const QRegularExpression row(
        QStringLiteral("^\\s*%1\\s+.*\\s%2(\\s|$)")
            .arg(QRegularExpression::escape(code), QRegularExpression::escape(value)),
        QRegularExpression::MultilineOption);
    return row.match(pages).hasMatch();
}

class ReportCtlTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) &&
            !QFile::exists(QStringLiteral("/usr/bin/pdftotext")))
            missingPoppler_ = true;
    }
    void SetUp() override
    {
        if (missingPoppler_)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        ASSERT_TRUE(dir_.isValid());
    }

    QString Path(const QString &name) const { return dir_.filePath(name); }
    QStringList History() const { return {"--history-db", Path("history.sqlite")}; }

    static inline bool missingPoppler_ = false;
    QTemporaryDir dir_;
};

// Every parameter of two units of different types, preset on the virtual line to values
// that stand out; the lists by their codes, expected as the window's texts for them.
struct PresetValue
{
    int address;
    const char *code;
    const char *preset; // as the virtual unit is given it
    const char *shown;  // as the report must show it
};
const std::vector<PresetValue> Presets{
    {3, "FOR", "1", "25-32"},
    {3, "PPR", "12345", "12345"},
    {3, "REV", "777", "777"},
    {3, "PRO", "1", "Tree"},
    {3, "COD", "1", "Gray"},
    {3, "DST", "31415", "31415"},
    {3, "UNI", "1", "Inch"},
    {3, "DEC", "2", "2"},
    {3, "REF", "-1234567", "-1234567"},
    {3, "LIP", "900001", "900001"},
    {3, "LIM", "-900002", "-900002"},
    {3, "OFF", "4242", "4242"},
    {3, "EIN", "1", "ON"},
    {5, "PPR", "2500", "2500"},
    {5, "DST", "5001", "5001"},
    {5, "360", "1", "ON"},
    {5, "ETZ", "1", "ON"},
    {5, "DEC", "3", "3"},
    {5, "REF", "-77", "-77"},
    {5, "LIP", "65000", "65000"},
    {5, "LIM", "-65001", "-65001"},
    {5, "OFF", "-13", "-13"},
    {5, "EIN", "1", "ON"},
    {5, "UNI", "2", "Ifrct"},
};

TEST_F(ReportCtlTest, TheReportHoldsEveryValueTheUnitsHoldItsDifferencesAndHistory)
{
    QStringList simArguments{"--unit", "3:E_SSI", "--unit", "5:E_Incr"};
    for (const PresetValue &preset : Presets)
        simArguments
            << "--param"
            << QStringLiteral("%1:%2=%3").arg(preset.address).arg(preset.code, preset.preset);
    SimProcess sim(simArguments);
    ASSERT_TRUE(sim.Started());

    // Set through the command line, so it is in the history too, with its reason.
    CtlRun run = RunCtl(On(sim.Path(), 3) + History() +
                        QStringList{"--reason", "new encoder", "set", "DIR=Down"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A reference that wants another PPR than unit 3 holds.
    run = RunCtl(On(sim.Path(), 3) + QStringList{"backup", "-o", Path("reference.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile reference(Path("reference.json"));
    ASSERT_TRUE(reference.open(QIODevice::ReadWrite));
    QByteArray json = reference.readAll();
    ASSERT_TRUE(json.contains("\"PPR\": 12345"));
    json.replace("\"PPR\": 12345", "\"PPR\": 2048");
    reference.resize(0);
    reference.write(json);
    reference.close();

    run = RunCtl(QStringList{"--port", QString::fromStdString(sim.Path())} + History() +
                     QStringList{"report", "--addresses", "3,5", "--profile",
                                 Path("reference.json"), "--site", "Hall B, line 4", "--technician",
                                 "R. Fitter", "-o", Path("line.pdf")},
                 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto text = Poppler(QStringLiteral("pdftotext"),
                              {QStringLiteral("-layout"), Path("line.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text);
    const QString all = QString::fromUtf8(*text);
    EXPECT_TRUE(all.contains(QStringLiteral("Hall B, line 4")));
    EXPECT_TRUE(all.contains(QStringLiteral("R. Fitter")));

    const QString unit3 = UnitPages(all, 3);
    const QString unit5 = UnitPages(all, 5);
    for (const PresetValue &preset : Presets)
        EXPECT_TRUE(HasRow(preset.address == 3 ? unit3 : unit5, QString::fromLatin1(preset.code),
                           QString::fromLatin1(preset.shown)))
            << preset.address << " " << preset.code << "=" << preset.shown;
    EXPECT_TRUE(HasRow(unit3, QStringLiteral("DIR"), QStringLiteral("Down")));
    EXPECT_TRUE(HasRow(unit5, QStringLiteral("DIR"), QStringLiteral("Up"))); // never set
    EXPECT_TRUE(HasRow(unit3, QStringLiteral("ADR"), QStringLiteral("3")));
    EXPECT_TRUE(unit3.contains(QStringLiteral("E_SSI")) &&
                unit5.contains(QStringLiteral("E_Incr")));

    // The difference from the profile: the profile's value, then the unit's; what is equal is
    // not listed.
    const QString differences = unit3.mid(unit3.indexOf(QStringLiteral("Differences from")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("PPR\\s+PPr\\s+2048\\s+12345"))
                    .match(differences)
                    .hasMatch())
        << unit3.toStdString();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("REV\\s+N_turns\\s+777\\s+777"))
                     .match(differences)
                     .hasMatch());
    // Unit 5 is of another type than the profile: only the type is compared.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("DEV\\s+Device type\\s+E_SSI\\s+E_Incr"))
                    .match(unit5)
                    .hasMatch());
    // The set's history row, with its reason, on unit 3's page alone.
    EXPECT_TRUE(unit3.contains(QStringLiteral("new encoder")));
    EXPECT_FALSE(unit5.contains(QStringLiteral("new encoder")));
    EXPECT_TRUE(unit5.contains(QStringLiteral("No write to address 05 is recorded.")));
    // Each unit streamed for its trace and was stopped again.
    EXPECT_TRUE(unit3.contains(QStringLiteral("position [")) &&
                unit5.contains(QStringLiteral("position [")));
    EXPECT_TRUE(LastRequestIsStop(sim.Received()));

    // The first two pages render, and are not blank.
    ASSERT_TRUE(Poppler(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"),
                         QStringLiteral("-png"), Path("line.pdf"), Path("page")}));
    for (const QString &page : {QStringLiteral("page-1.png"), QStringLiteral("page-2.png")}) {
        const QImage image(Path(page));
        ASSERT_FALSE(image.isNull()) << page.toStdString();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 500) << page.toStdString();
    }
}

TEST_F(ReportCtlTest, PaperSizes)
{
    SimProcess sim({"--unit", "0:E_Incr"});
    ASSERT_TRUE(sim.Started());
    // pdfinfo's words for each size, in points.
    const std::vector<std::pair<QString, QString>> cases{
        {{}, QStringLiteral("595 x 842 pts (A4)")},
        {QStringLiteral("a4"), QStringLiteral("595 x 842 pts (A4)")},
        {QStringLiteral("letter"), QStringLiteral("612 x 792 pts (letter)")},
        {QStringLiteral("Letter"), QStringLiteral("612 x 792 pts (letter)")},
    };
    for (const auto &[paper, size] : cases) {
        QStringList arguments = On(sim.Path(), 0) + History() +
                                QStringList{"report", "--trace-seconds", "0", "-o", Path("p.pdf")};
        if (!paper.isEmpty())
            arguments << "--paper" << paper;
        const CtlRun run = RunCtl(arguments);
        ASSERT_EQ(run.exitCode, 0) << paper.toStdString() << run.err.toStdString();
        const auto info = Poppler(QStringLiteral("pdfinfo"), {Path("p.pdf")});
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->contains(size.toUtf8())) << paper.toStdString() << "\n"
                                                   << info->toStdString();
    }
}

TEST_F(ReportCtlTest, MistakesAndAbsentUnitsAndStores)
{
    SimProcess sim({"--unit", "1:E_SSI", "--unit", "2:E_SSI", "--fault", "2:silent"});
    ASSERT_TRUE(sim.Started());
    QFile bad(Path("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not a profile");
    bad.close();
    ASSERT_TRUE(QDir().mkpath(Path("a-folder")));

    struct Case
    {
        const char *what;
        QStringList arguments;
        int exitCode;
        bool written;     // the PDF was written
        const char *said; // on stderr, or in the PDF when written
    };
    const QStringList port{"--port", QString::fromStdString(sim.Path())};
    const std::vector<Case> cases{
        {"an address beyond the bus",
         port + QStringList{"report", "--addresses", "1,40", "-o", Path("x.pdf")}, 2, false,
         "addresses are 0 to 31"},
        {"a damaged profile",
         port + QStringList{"report", "--profile", Path("bad.json"), "-o", Path("x.pdf")}, 2, false,
         "bad.json"},
        {"no output named", port + QStringList{"report"}, 2, false, "--output"},
        {"a silent unit gets a page that says so",
         port + History() +
             QStringList{"report", "--trace-seconds", "0", "--addresses", "1,2", "-o",
                         Path("silent.pdf")},
         4, true, "The unit could not be read: address 2: no reply"},
        {"a history store that cannot be opened",
         port + QStringList{"--history-db", Path("a-folder"), "report", "--trace-seconds", "0",
                            "--addresses", "1", "-o", Path("nostore.pdf")},
         0, true, "The change history could not be read"},
        {"an output that cannot be written",
         port + History() +
             QStringList{"report", "--trace-seconds", "0", "--addresses", "1", "-o", "/dev/full"},
         6, false, "nothing saved"},
    };
    for (const Case &c : cases) {
        const CtlRun run = RunCtl(c.arguments, 30000);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.err.toStdString();
        const QString output = c.arguments.last();
        if (!c.written) {
            EXPECT_TRUE(run.err.contains(c.said)) << c.what << "\n" << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(Path("x.pdf"))) << c.what;
            continue;
        }
        const auto text = Poppler(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
        ASSERT_TRUE(text) << c.what;
        EXPECT_TRUE(QString::fromUtf8(*text).simplified().contains(QString::fromLatin1(c.said)))
            << c.what << "\n"
            << text->toStdString();
    }
}

} // namespace
