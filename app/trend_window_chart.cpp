// The trend's chart: the series, its two axes and the cursor's items on the chart view
// (app/trend_chart_view.h), and the zoom a drag over the plot asks for.
#include "app/trend_chart_view.h"
#include "app/trend_window.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

void TrendWindow::MakeChart()
{
    chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    line = new QLineSeries(chart);
    line->setPen(QPen(QColor(200, 30, 30), 1));
    chart->addSeries(line);
    timeAxis = new QDateTimeAxis(chart);
    timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis->setTickCount(7);
    valueAxis = new QValueAxis(chart);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    line->attachAxis(timeAxis);
    line->attachAxis(valueAxis);
    cursorLine = new QGraphicsLineItem(chart);
    cursorLine->setPen(QPen(QColor(30, 90, 200), 1, Qt::DashLine));
    cursorLine->setZValue(10);
    cursorLine->hide();
    cursorText = new QGraphicsSimpleTextItem(chart);
    cursorText->setBrush(QColor(30, 90, 200));
    cursorText->setZValue(10);
    cursorText->hide();

    chartView = new TrendChartView(chart, this);
    chartView->setObjectName(QStringLiteral("trendChart"));
    chartView->setRenderHint(QPainter::Antialiasing, false); // thousands of segments a frame
    chartView->zoomRequested = [this](const QRectF &rect) { onZoomRequested(rect); };
    chartView->hovered = [this](const QPointF &at) { onHovered(at); };
    chartView->left = [this] { onLeft(); };
}

void TrendWindow::onZoomRequested(const QRectF &chartRect)
{
    // What was dragged over, within the plot; a flat drag (a rectangle of no height) too.
    const QRectF area = chart->plotArea();
    const qreal left = std::max(chartRect.left(), area.left());
    const qreal right = std::min(chartRect.right(), area.right());
    const qreal top = std::max(chartRect.top(), area.top());
    const qreal bottom = std::min(chartRect.bottom(), area.bottom());
    if (right - left < TrendChartView::ZoomThresholdPx)
        return;
    const QPointF topLeft = chart->mapToValue(QPointF(left, top), line);
    const QPointF bottomRight = chart->mapToValue(QPointF(right, bottom), line);
    const auto from = static_cast<std::int64_t>(std::floor(topLeft.x()));
    const auto to = static_cast<std::int64_t>(std::ceil(bottomRight.x()));
    if (to <= from)
        return;
    SetFollowing(false);
    viewFromMs_ = from;
    viewToMs_ = to;
    // A flat drag zooms in time only.
    if (bottom - top >= TrendChartView::ZoomThresholdPx)
        zoomedY_ = std::make_pair(bottomRight.y(), topLeft.y());
    Redraw();
}
