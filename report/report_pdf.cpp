#include "report/report_pdf.h"

#include "report/trace_plot.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>
#include <numeric>

namespace {

// Sizes in points: the writer works at 72 dots per inch, so a device unit is a point.
constexpr int PointsPerInch = 72;
constexpr double BodySize = 9;
constexpr double SmallSize = 7.5;
constexpr double HeadingSize = 12;
constexpr double TitleSize = 22;
constexpr double CellPadding = 3;

QFont ReportFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // No ligatures: "Offset" stays six letters for whoever searches the PDF's text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString AddressText(int address)
{
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

// A table: its column titles and their shares of the width.
struct TableColumns
{
    QStringList titles;
    std::vector<double> shares;
};

// Lays the report out top to bottom, page after page, with a footer on each.
class PageFlow
{
public:
    PageFlow(QPdfWriter &writer, QString footer)
        : writer_(writer)
        , footer_(std::move(footer))
    {
        painter_.begin(&writer_);
        width_ = writer_.width();
        // The footer's line is kept free at the foot of each page.
        bottom_ = writer_.height() - 2 * SmallSize;
        wrap_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    int Finish()
    {
        DrawFooter();
        painter_.end();
        return page_;
    }

    void NewPage()
    {
        DrawFooter();
        writer_.newPage();
        ++page_;
        y_ = 0;
    }

    // Room for `height` more points on this page, else a new page.
    void Need(double height)
    {
        if (y_ > 0 && y_ + height > bottom_)
            NewPage();
    }

    void Space(double points) { y_ += points; }

    void Title(const QString &text, const QString &subtitle)
    {
        painter_.setFont(ReportFont(TitleSize, true));
        y_ += TextBlock(text, 0, width_, Qt::AlignLeft);
        painter_.setFont(ReportFont(HeadingSize));
        y_ += TextBlock(subtitle, 0, width_, Qt::AlignLeft) + 6;
        Rule(1.2);
        y_ += 10;
    }

    void Heading(const QString &text)
    {
        painter_.setFont(ReportFont(HeadingSize, true));
        Need(LineHeight() * 3); // never a heading alone at the foot of a page
        y_ += 6;
        y_ += TextBlock(text, 0, width_, Qt::AlignLeft) + 3;
        painter_.setFont(ReportFont(BodySize));
    }

    void Paragraph(const QString &text)
    {
        painter_.setFont(ReportFont(BodySize));
        const double height = Measure(text, width_);
        Need(height);
        y_ += TextBlock(text, 0, width_, Qt::AlignLeft) + 3;
    }

    // "Site:  Line 4 hall B", or the label before a line to write on by hand.
    void Field(const QString &label, const QString &value)
    {
        constexpr double LabelWidth = 130;
        painter_.setFont(ReportFont(BodySize + 1.5, true));
        const double line = LineHeight() * 1.9;
        Need(line);
        painter_.drawText(QRectF(0, y_, LabelWidth, line), Qt::AlignLeft | Qt::AlignBottom, label);
        painter_.setFont(ReportFont(BodySize + 1.5));
        if (value.isEmpty()) {
            // Without a label (the notes) the line runs the whole width.
            const double left = label.isEmpty() ? 0 : LabelWidth;
            painter_.setPen(QPen(Qt::black, 0.5));
            painter_.drawLine(QPointF(left, y_ + line), QPointF(width_, y_ + line));
        } else {
            painter_.drawText(QRectF(LabelWidth, y_, width_ - LabelWidth, line),
                              Qt::AlignLeft | Qt::AlignBottom, value);
        }
        y_ += line + 4;
    }

    void Table(const TableColumns &columns, const std::vector<QStringList> &rows)
    {
        const std::vector<double> widths = ColumnWidths(columns);
        painter_.setFont(ReportFont(BodySize, true));
        const double headerHeight = RowHeight(columns.titles, widths);
        Need(headerHeight + LineHeight() * 2);
        HeaderRow(columns.titles, widths, headerHeight);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            painter_.setFont(ReportFont(BodySize));
            const double height = RowHeight(rows[r], widths);
            if (y_ + height > bottom_) {
                NewPage();
                painter_.setFont(ReportFont(BodySize, true));
                HeaderRow(columns.titles, widths, headerHeight);
                painter_.setFont(ReportFont(BodySize));
            }
            if (r % 2 == 1)
                painter_.fillRect(QRectF(0, y_, width_, height), QColor(242, 244, 247));
            Cells(rows[r], widths, height);
            y_ += height;
        }
        painter_.setPen(QPen(QColor(120, 120, 120), 0.5));
        painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
        y_ += 6;
    }

    void Plot(const ReportTrace &trace, double height)
    {
        Need(height);
        painter_.setFont(ReportFont(SmallSize));
        DrawTracePlot(painter_, QRectF(0, y_, width_, height), trace);
        y_ += height + 4;
    }

    // Who commissioned and who accepted: name, date and signature lines to sign by hand, at
    // the foot of the page.
    void Signatures()
    {
        constexpr double HeadingBlock = 28, RoleLabel = 12, WritingSpace = 24, UnderLine = 12,
                         RoleGap = 8;
        const QStringList roles{QStringLiteral("Commissioned by"), QStringLiteral("Accepted by")};
        const double block =
            HeadingBlock + roles.size() * (RoleLabel + WritingSpace + UnderLine + RoleGap);
        Need(block);
        y_ = std::max(y_, bottom_ - block);
        Heading(QStringLiteral("Signatures"));
        const QStringList fields{QStringLiteral("Name"), QStringLiteral("Date"),
                                 QStringLiteral("Signature")};
        const double columnWidth = width_ / 3;
        for (const QString &role : roles) {
            painter_.setFont(ReportFont(BodySize, true));
            painter_.drawText(QRectF(0, y_, width_, RoleLabel), Qt::AlignLeft | Qt::AlignTop, role);
            y_ += RoleLabel + WritingSpace;
            painter_.setFont(ReportFont(SmallSize));
            painter_.setPen(QPen(Qt::black, 0.5));
            for (int i = 0; i < fields.size(); ++i) {
                const double left = i * columnWidth;
                painter_.drawLine(QPointF(left, y_), QPointF(left + columnWidth - 14, y_));
                painter_.drawText(QRectF(left, y_ + 1, columnWidth, UnderLine),
                                  Qt::AlignLeft | Qt::AlignTop, fields[i]);
            }
            y_ += UnderLine + RoleGap;
        }
    }

private:
    double LineHeight() const { return painter_.fontMetrics().height(); }

    double Measure(const QString &text, double width)
    {
        return painter_.boundingRect(QRectF(0, 0, width, 1e6), text, wrap_).height();
    }

    // Draws `text` wrapped within the width from `left`; returns its height.
    double TextBlock(const QString &text, double left, double width, Qt::Alignment align)
    {
        QTextOption option = wrap_;
        option.setAlignment(align);
        const double height = Measure(text, width);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(left, y_, width, height), text, option);
        return height;
    }

    void Rule(double thickness)
    {
        painter_.setPen(QPen(Qt::black, thickness));
        painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
    }

    std::vector<double> ColumnWidths(const TableColumns &columns) const
    {
        const double total = std::accumulate(columns.shares.begin(), columns.shares.end(), 0.0);
        std::vector<double> widths;
        for (const double share : columns.shares)
            widths.push_back(width_ * share / total);
        return widths;
    }

    double RowHeight(const QStringList &cells, const std::vector<double> &widths)
    {
        double height = LineHeight();
        for (qsizetype c = 0; c < cells.size() && c < static_cast<qsizetype>(widths.size()); ++c)
            height = std::max(height, Measure(cells[c], widths[std::size_t(c)] - 2 * CellPadding));
        return height + 2 * CellPadding;
    }

    void Cells(const QStringList &cells, const std::vector<double> &widths, double height)
    {
        double left = 0;
        painter_.setPen(Qt::black);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QString text =
                static_cast<qsizetype>(c) < cells.size() ? cells[qsizetype(c)] : QString();
            painter_.drawText(QRectF(left + CellPadding, y_ + CellPadding,
                                     widths[c] - 2 * CellPadding, height - 2 * CellPadding),
                              text, wrap_);
            left += widths[c];
        }
    }

    void HeaderRow(const QStringList &titles, const std::vector<double> &widths, double height)
    {
        painter_.fillRect(QRectF(0, y_, width_, height), QColor(218, 224, 232));
        Cells(titles, widths, height);
        y_ += height;
    }

    void DrawFooter()
    {
        painter_.setFont(ReportFont(SmallSize));
        painter_.setPen(QColor(90, 90, 90));
        const QRectF line(0, writer_.height() - SmallSize * 1.5, width_, SmallSize * 1.5);
        painter_.drawText(line, Qt::AlignLeft | Qt::AlignBottom, footer_);
        painter_.drawText(line, Qt::AlignRight | Qt::AlignBottom,
                          QStringLiteral("page %1").arg(page_));
        painter_.setPen(Qt::black);
    }

    QPdfWriter &writer_;
    QPainter painter_;
    QString footer_;
    QTextOption wrap_;
    double width_ = 0;
    double bottom_ = 0;
    double y_ = 0;
    int page_ = 1;
};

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

    if (!unit.referenceName.isEmpty()) {
        flow.Heading(QStringLiteral("Differences from the reference profile"));
        flow.Paragraph(unit.referenceName);
        if (unit.differences.empty()) {
            flow.Paragraph(QStringLiteral("None: the unit holds every value of the profile."));
        } else {
            std::vector<QStringList> differences;
            for (const ReportDifference &difference : unit.differences)
                differences.push_back(
                    {difference.code, difference.name, difference.reference, difference.unit});
            flow.Table({{QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Profile"),
                         QStringLiteral("Unit")},
                        {0.8, 1.2, 2, 2}},
                       differences);
        }
    }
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
