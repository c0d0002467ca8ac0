// The commissioning report of 32 units from made-up data, without the wire: the parameter rows
// made from each unit's profile, the differences from a reference, and the PDF drawn and
// written to memory. Goal: at most 3 s for the 32 units.
#include "params/device_parameters.h"
#include "report/report_gathering.h"
#include "report/report_pdf.h"
#include "service/parameter_values.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

namespace {

constexpr int UnitCount = 32;

UnitProfile MadeUpProfile(int address, int type)
{
    UnitProfile profile;
    profile.address = address;
    profile.deviceType = type;
    profile.softwareVersion = QStringLiteral("H1-S5");
    for (const ParameterInfo &info : ProfileParameters(type))
        profile.parameters.push_back({info, IsListParameter(info) ? 1 : 1000 + address});
    return profile;
}

// What the gathering would hand the PDF for a line of 32 units: alternately rotary SSI and
// incremental encoders, a dozen history rows each and a 3 s trace at 100 ms.
ReportData MadeUpLine(const UnitProfile &reference)
{
    ReportData data;
    data.cover = NewReportCover(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Hall B"),
                                QStringLiteral("A. Tech"), QStringLiteral("px550ctl 1.0"),
                                QStringLiteral("line.json"));
    for (int address = 0; address < UnitCount; ++address) {
        const UnitProfile profile = MadeUpProfile(address, address % 2 ? E_Incr : E_SSI);
        ReportUnit unit;
        unit.address = address;
        unit.deviceType = QString::fromLatin1(DeviceTypeMnemonic(profile.deviceType));
        unit.softwareVersion = profile.softwareVersion;
        unit.readAt = QStringLiteral("2026-12-17 10:00:00");
        unit.parameters = ReportParameters(profile);
        unit.referenceName = QStringLiteral("line.json");
        unit.differences = ReportDifferences(reference, profile);
        for (int i = 0; i < 12; ++i) {
            HistoryEntry entry;
            entry.time = QDateTime::currentDateTimeUtc().addSecs(-3600 * i);
            entry.user = QStringLiteral("tech");
            entry.host = QStringLiteral("laptop");
            entry.code = QStringLiteral("PPR");
            entry.before = QString::number(1024 + i);
            entry.sent = QString::number(2048 + i);
            entry.readBack = entry.sent;
            entry.outcome = QStringLiteral("verified");
            entry.reason = QStringLiteral("commissioning");
            unit.history.push_back(entry);
        }
        unit.trace.cycleMs = 100;
        unit.trace.seconds = 3;
        unit.trace.valueUnit = QStringLiteral("mm");
        for (int i = 0; i < 30; ++i)
            unit.trace.points.push_back({i * 0.1, 100 * std::sin(i * 0.2) + address});
        data.units.push_back(std::move(unit));
    }
    return data;
}

int pagesMade = 0;
qsizetype bytesMade = 0;

void BM_Report32Units(benchmark::State &state)
{
    const UnitProfile reference = MadeUpProfile(0, E_SSI);
    const auto paper = state.range(0) == 0 ? PaperSize::A4 : PaperSize::Letter;
    for (auto _ : state) {
        const ReportData data = MadeUpLine(reference);
        const ReportPdf pdf = DrawReportPdf(data, paper);
        benchmark::DoNotOptimize(pdf.bytes.data());
        pagesMade = pdf.pages;
        bytesMade = pdf.bytes.size();
    }
    state.counters["pages"] = pagesMade;
    state.counters["kB"] = static_cast<double>(bytesMade) / 1024.0;
}
BENCHMARK(BM_Report32Units)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("a report of %d units: %d pages, %.0f kB (goal: at most 3 s; Arg 0 A4, 1 Letter)\n",
                UnitCount, pagesMade, static_cast<double>(bytesMade) / 1024.0);
    return 0;
}
