// The field jobs against the virtual line at true 9600-baud pacing: a scan of 00-31 with four
// prompt units and one of a line where two of four units answer late (total times), and backup and
// apply --all with read-back of an E_SSI unit (wall time against the wire floor of the transactions
// they sent: 10 ms pause + 14 bytes each way).
#include "link/qt_serial_driver.h"
#include "service/device_connection.h"
#include "service/bus_scan.h"
#include "service/unit_profile.h"
#include "tests/support/sim_process.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>

namespace {

constexpr double ByteTimeMs = 10.0 / 9.6;
constexpr double FloorMs = 10.0 + 2 * 14 * ByteTimeMs;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double AverageScanMs(DeviceConnection &connection, int rounds, std::size_t &found)
{
    double totalMs = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        found = ScanBus(connection.Parameters, {}).size();
        totalMs += Since(start);
    }
    return totalMs / rounds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimProcess sim({"--pace", "--unit", "0:E_SSI", "--unit", "5:M_Sens", "--unit", "17:E_Incr",
                    "--unit", "9:E_SSI"});
    QtSerialDriver driver;
    DeviceConnection connection(driver);
    if (!sim.Started() || OpenLikeStart(connection.Link, sim.Path()) != 0) {
        std::fprintf(stderr, "cannot open the virtual line\n");
        return 1;
    }

    // Four units answer here (the fourth is the clone target below).
    const int rounds = 3;
    std::size_t found = 0;
    const double scanMs = AverageScanMs(connection, rounds, found);
    std::printf("scan 00-31: %zu units, %.0f ms\n", found, scanMs);

    // Slow units cost their late replies' quiet waits, a second look and a full transaction.
    double slowScanMs = 0;
    std::size_t slowFound = 0;
    {
        SimProcess slowSim({"--pace", "--unit", "2:E_SSI", "--unit", "11:M_Sens", "--unit",
                            "20:E_Incr", "--unit", "29:M_SSI", "--reply-delay", "11:150",
                            "--reply-delay", "29:400"});
        QtSerialDriver slowDriver;
        DeviceConnection slowLine(slowDriver);
        if (!slowSim.Started() || OpenLikeStart(slowLine.Link, slowSim.Path()) != 0) {
            std::fprintf(stderr, "cannot open the slow virtual line\n");
            return 1;
        }
        slowScanMs = AverageScanMs(slowLine, rounds, slowFound);
        slowLine.Link.ClosePort();
    }
    std::printf("scan 00-31, 2 of 4 units late (150, 400 ms): %zu units, %.0f ms\n", slowFound,
                slowScanMs);

    LinkStatistics &statistics = connection.Link.Statistics();
    statistics = {};
    auto start = std::chrono::steady_clock::now();
    UnitFailure failure;
    const auto profile = ReadUnitProfile(connection.Parameters, 0, "bench", &failure);
    const double backupMs = Since(start);
    if (!profile) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(failure.message));
        return 1;
    }
    const int backupTransactions = statistics.transactions;
    std::printf("backup: %d transactions, %.0f ms, floor %.0f ms\n", backupTransactions, backupMs,
                backupTransactions * FloorMs);

    statistics = {};
    start = std::chrono::steady_clock::now();
    ApplyOptions all;
    all.all = true;
    const auto report = ApplyProfile(connection.Parameters, 9, *profile, all, &failure);
    const double applyMs = Since(start);
    if (!report || !report->Succeeded()) {
        std::fprintf(stderr, "apply failed\n");
        return 1;
    }
    const int applyTransactions = statistics.transactions;
    std::printf("apply --all: %d transactions, %.0f ms, floor %.0f ms\n", applyTransactions,
                applyMs, applyTransactions * FloorMs);
    connection.Link.ClosePort();

    std::printf("scan_seconds=%.3f\n", scanMs / 1000.0);
    std::printf("scan_slow_line_seconds=%.3f\n", slowScanMs / 1000.0);
    std::printf("backup_ratio=%.4f\n", backupMs / (backupTransactions * FloorMs));
    std::printf("apply_all_ratio=%.4f\n", applyMs / (applyTransactions * FloorMs));
    return 0;
}
