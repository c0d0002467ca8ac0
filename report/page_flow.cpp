// The page flow at work: how each part of a page is measured and drawn, and where a page breaks.
#include "report/page_flow.h"

#include "report/trace_plot.h"

#include <QPdfWriter>
#include <algorithm>
#include <numeric>

namespace {

// Sizes in points: the report's writer works at 72 dots per inch, so a device unit is a point.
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

} // namespace

PageFlow::PageFlow(QPdfWriter &writer, QString footer)
    : writer_(writer)
    , footer_(std::move(footer))
{
    painter_.begin(&writer_);
    width_ = writer_.width();
    // The footer's line is kept free at the foot of each page.
    bottom_ = writer_.height() - 2 * SmallSize;
    wrap_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

int PageFlow::Finish()
{
    DrawFooter();
    painter_.end();
    return page_;
}

void PageFlow::NewPage()
{
    DrawFooter();
    writer_.newPage();
    ++page_;
    y_ = 0;
}

void PageFlow::Need(double height)
{
    if (y_ > 0 && y_ + height > bottom_)
        NewPage();
}

void PageFlow::Title(const QString &text, const QString &subtitle)
{
    painter_.setFont(ReportFont(TitleSize, true));
    y_ += TextBlock(text, 0, width_, Qt::AlignLeft);
    painter_.setFont(ReportFont(HeadingSize));
    y_ += TextBlock(subtitle, 0, width_, Qt::AlignLeft) + 6;
    Rule(1.2);
    y_ += 10;
}

void PageFlow::Heading(const QString &text)
{
    painter_.setFont(ReportFont(HeadingSize, true));
    Need(LineHeight() * 3); // never a heading alone at the foot of a page
    y_ += 6;
    y_ += TextBlock(text, 0, width_, Qt::AlignLeft) + 3;
    painter_.setFont(ReportFont(BodySize));
}

void PageFlow::Paragraph(const QString &text)
{
    painter_.setFont(ReportFont(BodySize));
    const double height = Measure(text, width_);
    Need(height);
    y_ += TextBlock(text, 0, width_, Qt::AlignLeft) + 3;
}

void PageFlow::Field(const QString &label, const QString &value)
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

void PageFlow::Table(const TableColumns &columns, const std::vector<QStringList> &rows)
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

void PageFlow::Plot(const ReportTrace &trace, double height)
{
    Need(height);
    painter_.setFont(ReportFont(SmallSize));
    DrawTracePlot(painter_, QRectF(0, y_, width_, height), trace);
    y_ += height + 4;
}

void PageFlow::Signatures()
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

double PageFlow::Measure(const QString &text, double width)
{
    return painter_.boundingRect(QRectF(0, 0, width, 1e6), text, wrap_).height();
}

double PageFlow::TextBlock(const QString &text, double left, double width, Qt::Alignment align)
{
    QTextOption option = wrap_;
    option.setAlignment(align);
    const double height = Measure(text, width);
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(left, y_, width, height), text, option);
    return height;
}

void PageFlow::Rule(double thickness)
{
    painter_.setPen(QPen(Qt::black, thickness));
    painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
}

std::vector<double> PageFlow::ColumnWidths(const TableColumns &columns) const
{
    const double total = std::accumulate(columns.shares.begin(), columns.shares.end(), 0.0);
    std::vector<double> widths;
    for (const double share : columns.shares)
        widths.push_back(width_ * share / total);
    return widths;
}

double PageFlow::RowHeight(const QStringList &cells, const std::vector<double> &widths)
{
    double height = LineHeight();
    for (qsizetype c = 0; c < cells.size() && c < static_cast<qsizetype>(widths.size()); ++c)
        height = std::max(height, Measure(cells[c], widths[std::size_t(c)] - 2 * CellPadding));
    return height + 2 * CellPadding;
}

void PageFlow::Cells(const QStringList &cells, const std::vector<double> &widths, double height)
{
    double left = 0;
    painter_.setPen(Qt::black);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const QString text =
            static_cast<qsizetype>(c) < cells.size() ? cells[qsizetype(c)] : QString();
        painter_.drawText(QRectF(left + CellPadding, y_ + CellPadding, widths[c] - 2 * CellPadding,
                                 height - 2 * CellPadding),
                          text, wrap_);
        left += widths[c];
    }
}

void PageFlow::HeaderRow(const QStringList &titles, const std::vector<double> &widths,
                         double height)
{
    painter_.fillRect(QRectF(0, y_, width_, height), QColor(218, 224, 232));
    Cells(titles, widths, height);
    y_ += height;
}

void PageFlow::DrawFooter()
{
    painter_.setFont(ReportFont(SmallSize));
    painter_.setPen(QColor(90, 90, 90));
    const QRectF line(0, writer_.height() - SmallSize * 1.5, width_, SmallSize * 1.5);
    painter_.drawText(line, Qt::AlignLeft | Qt::AlignBottom, footer_);
    painter_.drawText(line, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("page %1").arg(page_));
    painter_.setPen(Qt::black);
}
