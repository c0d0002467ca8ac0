// The trend's cursor: a dashed line at the position nearest the mouse, its time and value
// beside it on the plot and, with the count, in the label under the chart.
#include "app/trend_window.h"

#include <QChart>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineSeries>

namespace {

QString TimeText(std::int64_t timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString ValueText(const TrendPoint &point)
{
    const QString unit = QString::fromLatin1(TrendUnitName(point.unit));
    return QString::number(point.value, 'g', 12) + (unit.isEmpty() ? QString() : u' ' + unit);
}

} // namespace

void TrendWindow::onHovered(const QPointF &chartPosition)
{
    if (!chart->plotArea().contains(chartPosition))
        return;
    const auto time = static_cast<std::int64_t>(chart->mapToValue(chartPosition, line).x());
    const std::optional<std::size_t> index = series_.Nearest(time);
    if (!index)
        return;
    cursorTimeMs_ = series_.At(*index).timeMs;
    PlaceCursor();
}

void TrendWindow::onLeft()
{
    cursorTimeMs_.reset();
    PlaceCursor();
}

void TrendWindow::PlaceCursor()
{
    std::optional<std::size_t> index;
    if (cursorTimeMs_ && *cursorTimeMs_ >= viewFromMs_ && *cursorTimeMs_ <= viewToMs_)
        index = series_.Nearest(*cursorTimeMs_);
    if (!index) {
        cursorLine->hide();
        cursorText->hide();
        cursorLabel->clear();
        return;
    }
    const TrendPoint &point = series_.At(*index);
    const QRectF area = chart->plotArea();
    const qreal x =
        chart->mapToPosition(QPointF(static_cast<qreal>(point.timeMs), point.value), line).x();
    cursorLine->setLine(x, area.top(), x, area.bottom());
    const QString text = TimeText(point.timeMs) + QStringLiteral("   ") + ValueText(point);
    cursorText->setText(text);
    // Beside the line, on the side with room.
    const qreal textWidth = cursorText->boundingRect().width();
    cursorText->setPos(x + 6 + textWidth > area.right() ? x - 6 - textWidth : x + 6,
                       area.top() + 4);
    cursorLine->show();
    cursorText->show();
    cursorLabel->setText(text + QStringLiteral("   (count %1)").arg(point.count));
}
