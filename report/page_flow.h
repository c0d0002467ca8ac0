#pragma once
// The report's pages laid out top to bottom, page after page, with a footer on each: titles,
// headings, paragraphs, labelled fields (or lines to write on by hand), tables that carry
// their header row over a page break, the trace plot and the signature lines. What goes on
// the pages is report_pdf.cpp's.

#include "report/report_data.h"

#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextOption>
#include <vector>

class QPdfWriter;

// A table: its column titles and their shares of the width.
struct TableColumns
{
    QStringList titles;
    std::vector<double> shares;
};

class PageFlow
{
public:
    // Draws on `writer`'s pages; `footer` is on the left of each one, its number on the right.
    PageFlow(QPdfWriter &writer, QString footer);

    // Ends the last page; returns the number of pages.
    int Finish();
    void NewPage();
    // Room for `height` more points on this page, else a new page.
    void Need(double height);
    void Space(double points) { y_ += points; }

    void Title(const QString &text, const QString &subtitle);
    void Heading(const QString &text);
    void Paragraph(const QString &text);
    // "Site:  Line 4 hall B", or the label before a line to write on by hand.
    void Field(const QString &label, const QString &value);
    void Table(const TableColumns &columns, const std::vector<QStringList> &rows);
    void Plot(const ReportTrace &trace, double height);
    // Who commissioned and who accepted: name, date and signature lines to sign by hand, at
    // the foot of the page.
    void Signatures();

private:
    double LineHeight() const { return painter_.fontMetrics().height(); }
    double Measure(const QString &text, double width);
    // Draws `text` wrapped within the width from `left`; returns its height.
    double TextBlock(const QString &text, double left, double width, Qt::Alignment align);
    void Rule(double thickness);
    std::vector<double> ColumnWidths(const TableColumns &columns) const;
    double RowHeight(const QStringList &cells, const std::vector<double> &widths);
    void Cells(const QStringList &cells, const std::vector<double> &widths, double height);
    void HeaderRow(const QStringList &titles, const std::vector<double> &widths, double height);
    void DrawFooter();

    QPdfWriter &writer_;
    QPainter painter_;
    QString footer_;
    QTextOption wrap_;
    double width_ = 0;
    double bottom_ = 0;
    double y_ = 0;
    int page_ = 1;
};
