// The commissioning report's logic and layout without the wire: address lists, the ticks of
// the trace plot, differences from a profile, and a PDF from made-up data whose every row
// pdftotext finds again, however the tables break across pages.
#include "params/device_parameters.h"
#include "report/report_gathering.h"
#include "report/report_pdf.h"
#include "report/trace_plot.h"
#include "service/parameter_values.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ReportLogicTest, AddressLists)
{
    struct Case
    {
        const char *text;
        std::vector<std::uint8_t> addresses; // empty: refused
    };
    const std::vector<Case> cases{
        {"0,5,17", {0, 5, 17}},
        {"17 5  0", {17, 5, 0}}, // the order given
        {"3-6,5,31", {3, 4, 5, 6, 31}},
        {"5,5", {5}},
        {"32", {}},
        {"-1", {}},
        {"6-3", {}},
        {"a", {}},
        {"", {}},
        {"1,,", {1}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto parsed = ParseAddressList(QString::fromLatin1(c.text), &error);
        if (c.addresses.empty()) {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_FALSE(error.isEmpty()) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text << ": " << error.toStdString();
            EXPECT_EQ(*parsed, c.addresses) << c.text;
        }
    }
}

TEST(ReportLogicTest, RoundTicksCoverTheRangeInRoundSteps)
{
    struct Case
    {
        double low, high;
        std::vector<double> ticks;
    };
    // By hand: about five ticks, 1, 2 or 5 times a power of ten apart.
    const std::vector<Case> cases{
        {0, 10, {0, 2, 4, 6, 8, 10}},
        {-6512, -1480, {-8000, -6000, -4000, -2000, 0}}, // 5032 / 5 -> 2000
        {0.013, 0.048, {0.01, 0.02, 0.03, 0.04, 0.05}},
        {100, 100, {99, 99.5, 100, 100.5, 101}}, // a still unit: a range around it
    };
    for (const Case &c : cases) {
        const std::vector<double> ticks = RoundTicks(c.low, c.high, 5);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << c.low << ".." << c.high;
    }
}

UnitProfile Profile(int type, std::vector<std::pair<const char *, std::int32_t>> values)
{
    UnitProfile profile;
    profile.deviceType = type;
    for (const auto &[code, value] : values)
        profile.parameters.push_back({*ParameterOfCode(QString::fromLatin1(code)), value});
    return profile;
}

TEST(ReportLogicTest, DifferencesFromTheReference)
{
    const UnitProfile reference = Profile(E_SSI, {{"PPR", 2048}, {"DIR", 0}, {"REV", 4096}});
    struct Case
    {
        const char *what;
        UnitProfile unit;
        std::vector<QStringList> expected; // code, name, profile, unit
    };
    const std::vector<Case> cases{
        {"equal", Profile(E_SSI, {{"PPR", 2048}, {"DIR", 0}, {"REV", 4096}}), {}},
        {"two differ",
         Profile(E_SSI, {{"PPR", 1024}, {"DIR", 1}, {"REV", 4096}}),
         {{"PPR", "PPr", "2048", "1024"}, {"DIR", "Dir", "Up", "Down"}}},
        {"another type: only the type",
         Profile(E_Incr, {{"PPR", 1024}, {"DIR", 1}}),
         {{"DEV", "Device type", "E_SSI", "E_Incr"}}},
    };
    for (const Case &c : cases) {
        std::vector<QStringList> found;
        for (const ReportDifference &d : ReportDifferences(reference, c.unit))
            found.push_back({d.code, d.name, d.reference, d.unit});
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

std::optional<QString> PdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("r.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return std::nullopt;
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A unit of made-up data with a long history, so its tables run over pages.
ReportUnit LongUnit(int address, int historyRows)
{
    ReportUnit unit;
    unit.address = address;
    unit.deviceType = QStringLiteral("E_SSI");
    unit.softwareVersion = QStringLiteral("H1-S5");
    unit.readAt = QStringLiteral("2026-12-17 10:00:00");
    for (int i = 0; i < 15; ++i)
        unit.parameters.push_back({QStringLiteral("P%1").arg(i), QStringLiteral("Name %1").arg(i),
                                   QString::number(100000 + i), QStringLiteral("pulses"),
                                   QStringLiteral("1..2147483647")});
    for (int i = 0; i < historyRows; ++i) {
        HistoryEntry entry;
        entry.time = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(i * 60);
        entry.code = QStringLiteral("PPR");
        entry.before = QString::number(7000 + i);
        entry.sent = QString::number(8000 + i);
        entry.outcome = QStringLiteral("verified");
        entry.reason = QStringLiteral("step%1").arg(i);
        unit.history.push_back(entry);
    }
    unit.trace.cycleMs = 100;
    unit.trace.seconds = 3;
    unit.trace.valueUnit = QStringLiteral("mm");
    for (int i = 0; i < 30; ++i)
        unit.trace.points.push_back({i * 0.1, 12.5 * i});
    return unit;
}

TEST(ReportPdfTest, EveryRowSurvivesThePageBreaks)
{
    ReportData data;
    data.cover = NewReportCover(QStringLiteral("/dev/ttyUSB0"), {}, QStringLiteral("A. Tech"),
                                QStringLiteral("px550ctl 1.0"), {});
    data.units = {LongUnit(4, 90), LongUnit(9, 0)};
    data.units[1].historyProblem = QStringLiteral("database is locked");
    ReportUnit absent;
    absent.address = 12;
    absent.failure = QStringLiteral("address 12: no reply to the device type");
    data.units.push_back(absent);

    const ReportPdf pdf = DrawReportPdf(data, PaperSize::A4);
    // The 90 rows of history need two pages more than the unit's first.
    EXPECT_GE(pdf.pages, 1 + 3 + 1 + 1);
    const auto text = PdfText(pdf.bytes);
    if (!text)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(text->contains(QString::number(100000 + i))) << i;
    for (int i = 0; i < 90; ++i)
        EXPECT_TRUE(text->contains(QStringLiteral("step%1").arg(i))) << i;
    EXPECT_EQ(text->count(QStringLiteral("Time (UTC)")), 3); // the header on each page of it
    EXPECT_TRUE(text->contains(QStringLiteral("database is locked")));
    EXPECT_TRUE(text->contains(QStringLiteral("address 12: no reply to the device type")));
    EXPECT_TRUE(text->contains(QStringLiteral("A. Tech")));
    EXPECT_EQ(text->count(QStringLiteral("Commissioned by")), 3); // each unit's signatures
    EXPECT_EQ(text->count(QLatin1Char('\f')), pdf.pages);
}

} // namespace
