/*
 * Paints a circle in the current brush colour, its only state; setting a different colour
 * schedules a repaint.
 */
#include "panels/status_shape.h"

#include <QPainter>

StatusShape::StatusShape(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void StatusShape::setBrushColor(const QColor &color)
{
    if (color == brushColor_)
        return;
    brushColor_ = color;
    update();
}

void StatusShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(brushColor_);
    // Half a pixel of inset keeps the one-pixel outline inside the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
