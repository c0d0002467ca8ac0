/*
 * Gathers samples in a pending column until Update closes it, then draws the kept columns as one
 * line per colour. DataPoint alone changes nothing on screen, and samples added before the same
 * Update share one x position, so several curves advance together. Update also recomputes the
 * scale, so a value given to SetScale lasts only until then.
 */
#include "panels/performance_graph.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <map>

PerformanceGraph::PerformanceGraph(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PerformanceGraph::DataPoint(const QColor &color, int value)
{
    pending_.push_back({color, value});
}

int PerformanceGraph::Capacity() const
{
    // Both ends count: a width of 100 with StepSize 2 holds 51 columns.
    return std::max(2, width() / std::max(1, StepSize) + 1);
}

void PerformanceGraph::Update()
{
    // Without samples an empty column is pushed and the chart still moves on.
    columns_.push_back(std::move(pending_));
    pending_.clear();
    // A loop, because a narrower widget can make several columns surplus at once.
    while (static_cast<int>(columns_.size()) > Capacity())
        columns_.pop_front();
    gridOffset_ = (gridOffset_ + StepSize) % std::max(1, GridSize);

    int largest = INT_MIN;
    for (const Column &column : columns_)
        for (const Sample &sample : column)
            largest = std::max(largest, sample.value);
    // With nothing above zero on the chart the scale keeps one gradient step.
    const long long step = std::max(1, Gradient);
    // Rounds up to a multiple of the step: with Gradient 100, 101 becomes 200 and 200 stays. The
    // wider type keeps the sum from overflowing near INT_MAX.
    long long rounded = largest > 0 ? ((largest + step - 1) / step) * step : step;
    scale_ = static_cast<int>(std::min<long long>(rounded, INT_MAX));
    update(); // the whole chart scrolls, so it is redrawn whole
}

int PerformanceGraph::ValueToY(int value) const
{
    const double bottom = height() - 1;
    // Values outside 0 to scale_ stick to the edges. With height 101 and scale 200, a value of 50
    // gives y = 75.
    const double fraction = std::clamp(static_cast<double>(value) / std::max(1, scale_), 0.0, 1.0);
    return static_cast<int>(bottom - fraction * bottom + 0.5);
}

void PerformanceGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackColor);

    if (Gridlines && GridSize > 0) {
        painter.setPen(QPen(ForeColor, 1));
        for (int y = height() - 1; y >= 0; y -= GridSize)
            painter.drawLine(0, y, width(), y);
        for (int x = width() - 1 - gridOffset_; x >= 0; x -= GridSize)
            painter.drawLine(x, 0, x, height());
    }

    // One polyline per colour, newest column at the right edge.
    std::map<QRgb, QPainterPath> lines;
    const int count = static_cast<int>(columns_.size());
    for (int i = 0; i < count; ++i) {
        const int x = width() - 1 - (count - 1 - i) * StepSize;
        for (const Sample &sample : columns_[i]) {
            QPainterPath &path = lines[sample.color.rgba()];
            const QPointF point(x, ValueToY(sample.value));
            // Later samples join the colour's previous one, even across columns that lack the
            // colour.
            if (path.elementCount() == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double penWidth = std::max(1.0, PenWidth / 100.0);
    for (const auto &[rgba, path] : lines) {
        painter.setPen(QPen(QColor::fromRgba(rgba), penWidth));
        painter.drawPath(path);
    }
}
