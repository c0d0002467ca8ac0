// px550ctl's commands that find things: the serial ports (ports) and the units on the line
// (scan).
#include "cli/scan_commands.h"

#include "cli/interrupt.h"
#include "cli/progress.h"

#include "params/device_parameters.h"
#include "service/bus_scan.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <memory>

namespace {

// Each port is turned into a JSON object first, and the text lines are then built from those same
// objects, so both forms draw on one set of data. The manufacturer appears in the JSON only. No
// port is opened here, and finding none is still Exit::Ok.
int PortsCommand(CliContext &context)
{
    QJsonArray ports;
    for (const PortDescription &info : context.driver.DescribePorts()) {
        QJsonObject port;
        port.insert(QStringLiteral("path"), QString::fromStdString(info.name));
        port.insert(QStringLiteral("description"), QString::fromStdString(info.description));
        port.insert(QStringLiteral("manufacturer"), QString::fromStdString(info.manufacturer));
        port.insert(QStringLiteral("vendorId"), QString::fromStdString(info.vendorId));
        port.insert(QStringLiteral("productId"), QString::fromStdString(info.productId));
        port.insert(QStringLiteral("serialNumber"), QString::fromStdString(info.serialNumber));
        ports.append(port);
    }
    if (context.json) {
        PrintJson(ports);
        return Exit::Ok;
    }
    if (ports.isEmpty())
        PrintLine(QStringLiteral("no serial ports found"));
    for (const QJsonValue &value : ports) {
        const QJsonObject port = value.toObject();
        const auto field = [&port](const char *key) {
            return port.value(QLatin1String(key)).toString();
        };
        QString line = field("path");
        if (!field("description").isEmpty())
            line += QStringLiteral("  ") + field("description");
        // The product id is shown only beside a vendor id, as [vendor:product]; without a vendor
        // id the whole bracket is left out.
        if (!field("vendorId").isEmpty())
            line += QStringLiteral("  [%1:%2]").arg(field("vendorId"), field("productId"));
        if (!field("serialNumber").isEmpty())
            line += QStringLiteral("  serial ") + field("serialNumber");
        PrintLine(line);
    }
    return Exit::Ok;
}

// Text lines are printed one by one as the hits are walked, while JSON is gathered into one array
// and printed at the end, so no hits still gives an empty array.
void PrintScanHits(const CliContext &context, const std::vector<ScanHit> &hits)
{
    QJsonArray units;
    for (const ScanHit &hit : hits) {
        // Null for a type that has no mnemonic: text then shows "?" and JSON an empty string.
        const char *type = DeviceTypeMnemonic(hit.deviceType);
        if (context.json) {
            QJsonObject unit;
            unit.insert(QStringLiteral("address"), hit.address);
            unit.insert(QStringLiteral("deviceType"), type ? QString::fromLatin1(type) : QString());
            unit.insert(QStringLiteral("softwareVersion"), hit.softwareVersion);
            // The key is there for each unit, but holds null until a confirmation has given a time
            // worth reporting.
            unit.insert(QStringLiteral("responseMs"),
                        hit.confirmed ? QJsonValue(hit.responseMs) : QJsonValue());
            unit.insert(QStringLiteral("confirmed"), hit.confirmed);
            units.append(unit);
        } else if (hit.confirmed) {
            // Fixed widths keep the columns aligned: address 5 prints as "05", and the type and
            // version are padded on the right to 6 and 7 characters.
            PrintLine(
                QStringLiteral("%1  %2  %3  %4 ms")
                    .arg(hit.address, 2, 10, QLatin1Char('0'))
                    .arg(type ? QString::fromLatin1(type) : QStringLiteral("?"), -6)
                    .arg(hit.softwareVersion.isEmpty() ? QStringLiteral("?") : hit.softwareVersion,
                         -7)
                    .arg(hit.responseMs));
        } else {
            PrintLine(QStringLiteral("%1  %2  heard, not confirmed")
                          .arg(hit.address, 2, 10, QLatin1Char('0'))
                          .arg(type ? QString::fromLatin1(type) : QStringLiteral("?"), -6));
        }
    }
    if (context.json)
        PrintJson(units);
}

int ScanCommand(CliContext &context, int from, int to, bool thorough)
{
    // The option checks look at each end alone, so their order is tested here, before the port is
    // opened. Equal ends are fine and scan one address.
    if (from > to) {
        PrintError(QStringLiteral("--from %1 is above --to %2").arg(from).arg(to));
        return Exit::Usage;
    }
    if (const int code = context.Open())
        return code;
    ScanOptions options;
    options.from = from;
    options.to = to;
    options.thorough = thorough;
    options.cancel = &StopRequested();
    // The addresses looked at so far; the confirmations of the units heard come after them.
    const int addresses = to - from + 1;
    // With --from 5 and three addresses looked at, an interrupted scan reports 5 + 3 - 1, address
    // 07. The callback below holds references to this local and to `progress`, so it may be called
    // only while this function runs.
    int asked = 0;
    TerminalProgress progress(QStringLiteral("scan"));
    options.progress = [&asked, &progress, addresses](int done, int total) {
        // `done` runs on through the confirmations, so it is capped. For 0..31 with 4 units heard,
        // done 35 of 36 leaves `asked` at 32 and shows confirming unit 3 of 4.
        asked = std::min(done, addresses);
        if (done <= addresses)
            progress.Show(QStringLiteral("address"), done, addresses);
        else
            progress.Show(QStringLiteral("confirming unit"), done - addresses, total - addresses);
    };
    std::vector<ScanHit> hits = ScanBus(context.Client(), options);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ScanHit &a, const ScanHit &b) { return a.address < b.address; });
    // Read once, so that the messages below agree with each other even if a signal comes while the
    // list is printed.
    const bool interrupted = StopRequested();
    progress.Finish(); // wiped before the list
    PrintScanHits(context, hits);
    // Said only after a scan that ran to its end: an interrupted one cannot tell that nobody is
    // there.
    if (!context.json && hits.empty() && !interrupted)
        PrintLine(QStringLiteral("no unit answered at %1..%2").arg(from).arg(to));
    // Say where it stopped: the units not yet confirmed are listed as heard only.
    if (interrupted)
        PrintError(
            asked == 0
                ? QStringLiteral("interrupted before address %1").arg(from, 2, 10, QLatin1Char('0'))
                : QStringLiteral("interrupted after address %1")
                      .arg(from + asked - 1, 2, 10, QLatin1Char('0')));
    // A unit that was heard but not confirmed counts as found, and an interruption does not change
    // the code by itself.
    return hits.empty() ? Exit::NoReply : Exit::Ok;
}

struct ScanCommandLine
{
    int from = 0;
    int to = 31;
    bool thorough = false;
};

} // namespace

// Port::Unused because listing the ports needs none of them open.
void AddPortsCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    CLI::App *ports = cli.add_subcommand(
        "ports", "list the serial ports with description, USB ids, serial number");
    ChooseOnParse(*ports, chosen,
                  {[&context] { return PortsCommand(context); }, ChosenCommand::Port::Unused});
}

void AddScanCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    // The parser writes into this object after this function has returned, so it lives on the heap
    // and the callback's copy of the pointer keeps it alive. `context` is held by reference and
    // must outlive the parse and the run.
    const auto line = std::make_shared<ScanCommandLine>();
    CLI::App *scan = cli.add_subcommand(
        "scan", "find the units on the line (a quick look at each address, then each unit found "
                "is confirmed)");
    scan->add_option("--from", line->from, "first address")->check(CLI::Range(0, 31));
    scan->add_option("--to", line->to, "last address")->check(CLI::Range(0, 31));
    // The 1.5 s is 3 tries of 500 ms; with all 32 addresses empty that adds up to 48 s.
    scan->add_flag("--thorough", line->thorough,
                   "ask every address with the full transaction (3 tries, 500 ms): up to 1.5 s "
                   "per empty address");
    ChooseOnParse(*scan, chosen, {[&context, line] {
        return ScanCommand(context, line->from, line->to, line->thorough);
    }});
}
