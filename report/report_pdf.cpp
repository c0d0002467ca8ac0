// What the report's pages say: the cover and each unit's pages, drawn with the page flow
// (report/page_flow.h).
#include "report/report_pdf.h"

#include "report/page_flow.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace {

// At 72 dots per inch a device unit of the writer is a point, as the page flow counts.
constexpr int PointsPerInch = 72;

QString AddressText(int address)
{
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

QString UnitSummary(const ReportUnit &unit)
{
    if (!unit.failure.isEmpty())
        return QStringLiteral("not read");
    if (unit.referenceName.isEmpty())
        return QStringLiteral("read");
    return unit.differences.empty()
               ? QStringLiteral("matches the profile")
               : QStringLiteral("%1 difference(s)").arg(unit.differences.size());
}

void DrawCover(PageFlow &flow, const ReportData &data)
{
    const ReportCover &cover = data.cover;
    flow.Title(QStringLiteral("Commissioning report"),
               QStringLiteral("PX550 position display units"));
    flow.Field(QStringLiteral("Line / port"), cover.line);
    flow.Field(QStringLiteral("Date (UTC)"), cover.dateUtc);
    flow.Field(QStringLiteral("Site"), cover.site);
    flow.Field(QStringLiteral("Technician"), cover.technician);
    flow.Field(QStringLiteral("Reference profile"),
               cover.referenceName.isEmpty() ? QStringLiteral("none") : cover.referenceName);
    flow.Field(QStringLiteral("Made with"), cover.program);
    flow.Space(8);
    flow.Heading(QStringLiteral("Units in this report"));
    std::vector<QStringList> rows;
    for (const ReportUnit &unit : data.units)
        rows.push_back({AddressText(unit.address), unit.deviceType, unit.softwareVersion,
                        QString::number(unit.parameters.size()), UnitSummary(unit)});
    flow.Table({{QStringLiteral("Address"), QStringLiteral("Device type"),
                 QStringLiteral("Software version"), QStringLiteral("Parameters"),
                 QStringLiteral("Status")},
                {1, 1.3, 1.5, 1.1, 2}},
               rows);
    flow.Space(6);
    flow.Heading(QStringLiteral("Notes"));
    flow.Field(QString(), QString());
    flow.Field(QString(), QString());
    flow.Field(QString(), QString());
}

void DrawDifferences(PageFlow &flow, const ReportUnit &unit)
{
    flow.Heading(QStringLiteral("Differences from the reference profile"));
    flow.Paragraph(unit.referenceName);
    if (unit.differences.empty()) {
        flow.Paragraph(QStringLiteral("None: the unit holds every value of the profile."));
        return;
    }
    std::vector<QStringList> differences;
    for (const ReportDifference &difference : unit.differences)
        differences.push_back(
            {difference.code, difference.name, difference.reference, difference.unit});
    flow.Table({{QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Profile"),
                 QStringLiteral("Unit")},
                {0.8, 1.2, 2, 2}},
               differences);
}

QString OptionalText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

void DrawHistory(PageFlow &flow, const ReportUnit &unit)
{
    flow.Heading(QStringLiteral("Recent changes (change history)"));
    if (!unit.historyProblem.isEmpty()) {
        flow.Paragraph(
            QStringLiteral("The change history could not be read: %1").arg(unit.historyProblem));
        return;
    }
    if (unit.history.empty()) {
        flow.Paragraph(
            QStringLiteral("No write to address %1 is recorded.").arg(AddressText(unit.address)));
        return;
    }
    flow.Paragraph(QStringLiteral("The newest writes to address %1 on any line, oldest first, "
                                  "from %2.")
                       .arg(AddressText(unit.address), unit.historyStore));
    std::vector<QStringList> rows;
    for (const HistoryEntry &entry : unit.history) {
        QString by = entry.user;
        if (!entry.host.isEmpty())
            by += QLatin1Char('@') + entry.host;
        rows.push_back({entry.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        entry.code, OptionalText(entry.before), OptionalText(entry.sent),
                        OptionalText(entry.readBack), entry.outcome, by, entry.reason});
    }
    flow.Table({{QStringLiteral("Time (UTC)"), QStringLiteral("Code"), QStringLiteral("Before"),
                 QStringLiteral("Sent"), QStringLiteral("Read back"), QStringLiteral("Outcome"),
                 QStringLiteral("By"), QStringLiteral("Reason")},
                {2.7, 0.8, 1.1, 1.1, 1.1, 1.3, 1.8, 2.2}},
               rows);
}

void DrawTrace(PageFlow &flow, const ReportTrace &trace)
{
    constexpr double PlotHeight = 160;
    flow.Need(PlotHeight + 50); // the heading and its line stay with the plot
    flow.Heading(QStringLiteral("Position trace"));
    if (trace.points.empty() && !trace.problem.isEmpty()) {
        flow.Paragraph(QStringLiteral("No trace: %1").arg(trace.problem));
        return;
    }
    flow.Paragraph(QStringLiteral("%1 positions in %2 s of cyclic transmission (cycle %3 ms).")
                       .arg(trace.points.size())
                       .arg(trace.seconds, 0, 'f', 1)
                       .arg(trace.cycleMs));
    if (!trace.problem.isEmpty())
        flow.Paragraph(trace.problem);
    flow.Plot(trace, PlotHeight);
}

void DrawUnit(PageFlow &flow, const ReportUnit &unit)
{
    flow.NewPage();
    flow.Title(QStringLiteral("Unit at address %1").arg(AddressText(unit.address)),
               unit.deviceType.isEmpty()
                   ? QStringLiteral("identity not read")
                   : QStringLiteral("%1, software %2").arg(unit.deviceType, unit.softwareVersion));
    if (!unit.failure.isEmpty()) {
        flow.Paragraph(QStringLiteral("The unit could not be read: %1").arg(unit.failure));
        flow.Signatures();
        return;
    }
    flow.Heading(QStringLiteral("Identity"));
    flow.Table({{QStringLiteral("Address"), QStringLiteral("Device type"),
                 QStringLiteral("Software version"), QStringLiteral("Read at (UTC)")},
                {1, 1, 1, 2}},
               {{AddressText(unit.address), unit.deviceType, unit.softwareVersion, unit.readAt}});

    flow.Heading(QStringLiteral("Parameters"));
    std::vector<QStringList> rows;
    for (const ReportParameter &parameter : unit.parameters)
        rows.push_back(
            {parameter.code, parameter.name, parameter.value, parameter.unit, parameter.range});
    flow.Table({{QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Value"),
                 QStringLiteral("Unit"), QStringLiteral("Allowed range")},
                {0.8, 1.2, 1.4, 1.2, 4}},
               rows);

    if (!unit.referenceName.isEmpty())
        DrawDifferences(flow, unit);
    DrawHistory(flow, unit);
    DrawTrace(flow, unit.trace);
    flow.Signatures();
}

} // namespace

ReportPdf DrawReportPdf(const ReportData &data, PaperSize paper)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ReportPdf result;
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PointsPerInch);
        writer.setTitle(QStringLiteral("Commissioning report"));
        writer.setCreator(data.cover.program);
        writer.setPageSize(
            QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
        writer.setPageMargins(QMarginsF(16, 14, 16, 12), QPageLayout::Millimeter);
        PageFlow flow(writer, QStringLiteral("Commissioning report, %1, %2")
                                  .arg(data.cover.line, data.cover.dateUtc));
        DrawCover(flow, data);
        for (const ReportUnit &unit : data.units)
            DrawUnit(flow, unit);
        result.pages = flow.Finish();
    }
    buffer.close();
    result.bytes = bytes;
    return result;
}
