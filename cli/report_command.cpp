// px550ctl report: the commissioning report of the units on the line, as one PDF.
#include "cli/report_command.h"

#include "cli/interrupt.h"
#include "cli/progress.h"
#include "cli/unit_output.h"

#include "files/whole_file.h"
#include "report/report_gathering.h"
#include "report/report_pdf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct ReportCommandLine
{
    std::string addresses;
    std::string profile;
    std::string paper = "a4";
    std::string site;
    std::string technician;
    std::string output;
    double traceSeconds = 3;
};

QString Program()
{
    return QStringLiteral("px550ctl ") + QCoreApplication::applicationVersion();
}

// What the run is to make: the units and the report's options.
struct ReportRequest
{
    std::vector<std::uint8_t> addresses;
    ReportOptions options;
};

// Everything the command line says, checked before the port opens; none when it is wrong
// (said already).
std::optional<ReportRequest> ReadReportRequest(const CliContext &context, const CliHistory &history,
                                               const ReportCommandLine &line)
{
    ReportRequest request;
    request.addresses = {context.Address()};
    if (!line.addresses.empty()) {
        QString error;
        const auto parsed = ParseAddressList(QString::fromStdString(line.addresses), &error);
        if (!parsed) {
            PrintError(QStringLiteral("--addresses: ") + error);
            return std::nullopt;
        }
        request.addresses = *parsed;
    }
    ReportOptions &options = request.options;
    options.program = Program();
    options.traceSeconds = line.traceSeconds;
    options.cancel = &StopRequested();
    if (!line.profile.empty()) {
        QString error;
        options.reference = ReadProfileFile(QString::fromStdString(line.profile), &error);
        if (!options.reference) {
            PrintError(error);
            return std::nullopt;
        }
        options.referenceName = QFileInfo(QString::fromStdString(line.profile)).fileName();
    }
    // A history that cannot be read is said on the pages; the report is made all the same.
    options.history =
        ChosenHistoryLocation(QString::fromStdString(history.location), &options.historyProblem);
    return request;
}

// Reads the units one after the other into `data`, until a stop is asked for. A unit that
// cannot be read gets a page that says so; the first such failure gives the exit code.
int GatherUnits(CliContext &context, const ReportRequest &request, ReportData &data)
{
    const std::vector<std::uint8_t> &addresses = request.addresses;
    ReportGathering gathering(*context.connection, request.options);
    int result = Exit::Ok;
    TerminalProgress progress(QStringLiteral("report"));
    for (std::size_t i = 0; i < addresses.size() && !StopRequested(); ++i) {
        progress.Show(QStringLiteral("unit at address %1,").arg(addresses[i]),
                      static_cast<int>(i + 1), static_cast<int>(addresses.size()));
        UnitFailure failure;
        data.units.push_back(gathering.GatherUnit(addresses[i], &failure));
        if (!data.units.back().failure.isEmpty()) {
            progress.Finish();
            const int code = Failed(failure);
            if (result == Exit::Ok)
                result = code;
        }
    }
    progress.Finish();
    return result;
}

// Draws the PDF, writes it and tells what it holds.
int SaveReport(const CliContext &context, const ReportData &data, const ReportCommandLine &line)
{
    const ReportPdf pdf =
        DrawReportPdf(data, line.paper == "letter" ? PaperSize::Letter : PaperSize::A4);
    // Written whole or not at all: an earlier report of that name survives a failed write.
    const QString path = QString::fromStdString(line.output);
    QString error;
    if (!SaveWholeFile(path, pdf.bytes, &error)) {
        PrintError(error + QStringLiteral(" (nothing saved)"));
        return Exit::Write;
    }
    if (context.json) {
        QJsonArray units;
        for (const ReportUnit &unit : data.units)
            units.append(QJsonObject{
                {QStringLiteral("address"), unit.address},
                {QStringLiteral("deviceType"), unit.deviceType},
                {QStringLiteral("failure"), unit.failure},
                {QStringLiteral("differences"), static_cast<qint64>(unit.differences.size())}});
        PrintJson(QJsonObject{{QStringLiteral("file"), path},
                              {QStringLiteral("pages"), pdf.pages},
                              {QStringLiteral("units"), units}});
    } else {
        PrintLine(QStringLiteral("report of %1 unit(s), %2 pages, saved to %3")
                      .arg(data.units.size())
                      .arg(pdf.pages)
                      .arg(path));
    }
    return Exit::Ok;
}

int ReportCommand(CliContext &context, const CliHistory &history, const ReportCommandLine &line)
{
    const std::optional<ReportRequest> request = ReadReportRequest(context, history, line);
    if (!request)
        return Exit::Usage;
    if (const int opened = context.Open(); opened != Exit::Ok)
        return opened;

    ReportData data;
    data.cover =
        NewReportCover(QString::fromStdString(context.port), QString::fromStdString(line.site),
                       QString::fromStdString(line.technician), request->options.program,
                       request->options.referenceName);
    const int result = GatherUnits(context, *request, data);
    if (StopRequested()) {
        PrintError(QStringLiteral("nothing saved"));
        return Exit::Ok; // the run's code says it was interrupted
    }
    if (const int saved = SaveReport(context, data, line); saved != Exit::Ok)
        return saved;
    return result;
}

} // namespace

void AddReportCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                      CliHistory &history)
{
    const auto line = std::make_shared<ReportCommandLine>();
    CLI::App *report = cli.add_subcommand(
        "report", "the commissioning report of the units as one PDF: identity, every parameter "
                  "with its range, differences from a profile, recent history, a position "
                  "trace, signature lines");
    report->add_option("-o,--output", line->output, "the PDF to write")
        ->required()
        ->type_name("FILE.pdf");
    report
        ->add_option("--addresses", line->addresses,
                     "the units, e.g. 0,5,17 or 0-3 (default: --address)")
        ->type_name("LIST");
    report
        ->add_option("--profile", line->profile,
                     "a reference profile: each unit's differences from it are listed")
        ->type_name("FILE");
    report->add_option("--paper", line->paper, "a4 (default) or letter")
        ->transform(CLI::IsMember({"a4", "letter"}, CLI::ignore_case))
        ->type_name("SIZE");
    report->add_option("--site", line->site, "the site, on the cover (default: a line to fill in)")
        ->type_name("TEXT");
    report
        ->add_option("--technician", line->technician,
                     "who commissions, on the cover (default: a line to fill in)")
        ->type_name("TEXT");
    report
        ->add_option("--trace-seconds", line->traceSeconds,
                     "how long each unit's position is streamed for its plot (default 3; 0: "
                     "no trace)")
        ->check(CLI::Range(0.0, 60.0))
        ->type_name("S");
    ChooseOnParse(*report, chosen,
                  {[&context, &history, line] { return ReportCommand(context, history, *line); }});
}
