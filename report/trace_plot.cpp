#include "report/trace_plot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

std::vector<double> RoundTicks(double low, double high, int wanted)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return {};
    if (high < low)
        std::swap(low, high);
    if (high - low < 1e-9) {
        const double pad = std::max(1.0, std::abs(low) * 0.01);
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / std::max(1, wanted);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (rough <= factor * power) {
            step = factor * power;
            break;
        }
    std::vector<double> ticks;
    for (double tick = std::floor(low / step) * step; tick <= high + step * 1e-6; tick += step) {
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
        if (ticks.size() > 50)
            break;
    }
    // The last tick at or above `high`, so every position lies inside the axis.
    if (!ticks.empty() && ticks.back() < high - step * 1e-6)
        ticks.push_back(ticks.back() + step);
    return ticks;
}

namespace {

QString TickText(double value, double step)
{
    const int decimals =
        step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    return QString::number(value, 'f', decimals);
}

} // namespace

void DrawTracePlot(QPainter &painter, const QRectF &area, const ReportTrace &trace)
{
    painter.save();
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();

    double firstS = 0, lastS = std::max(trace.seconds, 1.0);
    double low = 0, high = 0;
    if (!trace.points.empty()) {
        lastS = std::max(lastS, trace.points.back().seconds);
        const auto [minIt, maxIt] = std::minmax_element(
            trace.points.begin(), trace.points.end(),
            [](const ReportTracePoint &a, const ReportTracePoint &b) { return a.value < b.value; });
        low = minIt->value;
        high = maxIt->value;
    }
    const std::vector<double> yTicks = RoundTicks(low, high, 5);
    const std::vector<double> xTicks = RoundTicks(firstS, lastS, 8);
    const double yLow = yTicks.front(), yHigh = yTicks.back();
    const double xLow = std::min(firstS, xTicks.front()), xHigh = xTicks.back();
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1;

    double labelWidth = 0;
    for (const double tick : yTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(TickText(tick, yStep)));
    const QRectF plot(area.left() + labelWidth + lineHeight + 6, area.top() + lineHeight * 0.5,
                      area.width() - labelWidth - lineHeight - 12, area.height() - lineHeight * 3);
    const auto toX = [&](double s) {
        return plot.left() + (s - xLow) / (xHigh - xLow) * plot.width();
    };
    const auto toY = [&](double v) {
        return plot.bottom() - (v - yLow) / (yHigh - yLow) * plot.height();
    };

    // The grid and the tick labels.
    painter.setPen(QPen(QColor(200, 200, 200), 0.4));
    for (const double tick : yTicks)
        painter.drawLine(QPointF(plot.left(), toY(tick)), QPointF(plot.right(), toY(tick)));
    for (const double tick : xTicks)
        painter.drawLine(QPointF(toX(tick), plot.top()), QPointF(toX(tick), plot.bottom()));
    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawRect(plot);
    for (const double tick : yTicks)
        painter.drawText(QRectF(plot.left() - labelWidth - 4, toY(tick) - lineHeight / 2,
                                labelWidth, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, TickText(tick, yStep));
    for (const double tick : xTicks)
        painter.drawText(QRectF(toX(tick) - 30, plot.bottom() + 2, 60, lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop, TickText(tick, xStep));
    painter.drawText(QRectF(plot.left(), plot.bottom() + lineHeight + 2, plot.width(), lineHeight),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("time [s]"));
    painter.save();
    painter.translate(area.left(), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), lineHeight), Qt::AlignCenter,
                     QStringLiteral("position [%1]").arg(trace.valueUnit));
    painter.restore();

    if (trace.points.empty()) {
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("no positions received"));
        painter.restore();
        return;
    }
    QPainterPath path;
    path.moveTo(toX(trace.points.front().seconds), toY(trace.points.front().value));
    for (const ReportTracePoint &point : trace.points)
        path.lineTo(toX(point.seconds), toY(point.value));
    painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
    painter.setPen(QPen(QColor(20, 70, 160), 1.2));
    painter.drawPath(path);
    // Each position marked, so a gap in the stream shows as a gap between marks.
    painter.setBrush(QColor(20, 70, 160));
    painter.setPen(Qt::NoPen);
    if (trace.points.size() <= 400)
        for (const ReportTracePoint &point : trace.points)
            painter.drawEllipse(QPointF(toX(point.seconds), toY(point.value)), 1.3, 1.3);
    painter.restore();
}
