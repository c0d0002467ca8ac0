#pragma once
// The view the trend window's chart is shown in, and what a mouse does over it.

#include <QChartView>
#include <QMouseEvent>
#include <QRubberBand>
#include <functional>

// The chart's view: a drag with the left button draws a rubber band and asks to zoom to it; a
// move without a button reports where the mouse is, for the cursor line. Positions are handed
// on in the chart's own coordinates.
class TrendChartView : public QChartView
{
public:
    // A drag shorter than this, either way, is a click, not a zoom.
    static constexpr int ZoomThresholdPx = 4;

    TrendChartView(QChart *chart, QWidget *parent)
        : QChartView(chart, parent)
    {
        setRubberBand(QChartView::NoRubberBand); // ours: the chart's own would change the axes
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }

    std::function<void(const QRectF &)> zoomRequested;
    std::function<void(const QPointF &)> hovered;
    std::function<void()> left;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QChartView::mousePressEvent(event);
        dragStart_ = event->position().toPoint();
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
        band_->setGeometry(QRect(dragStart_, QSize()));
        band_->show();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        if (band_ && band_->isVisible() && (event->buttons() & Qt::LeftButton))
            band_->setGeometry(QRect(dragStart_, at).normalized());
        else if (hovered)
            hovered(ToChart(at));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !band_ || !band_->isVisible())
            return QChartView::mouseReleaseEvent(event);
        band_->hide();
        const QRect dragged = QRect(dragStart_, event->position().toPoint()).normalized();
        if (dragged.width() >= ZoomThresholdPx && zoomRequested)
            zoomRequested(QRectF(ToChart(dragged.topLeft()), ToChart(dragged.bottomRight())));
        event->accept();
    }
    void leaveEvent(QEvent *event) override
    {
        if (left)
            left();
        QChartView::leaveEvent(event);
    }

private:
    QPointF ToChart(QPoint viewportPoint) const
    {
        return chart()->mapFromScene(mapToScene(viewportPoint));
    }
    QRubberBand *band_ = nullptr;
    QPoint dragStart_;
};
