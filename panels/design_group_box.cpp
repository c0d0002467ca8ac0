/*
 * Paints the group box by hand: the etched frame first, then the title over it. The base class
 * still holds the title, and the font, palette and enabled state are read at paint time.
 */
#include "panels/design_group_box.h"

#include <QPainter>

DesignGroupBox::DesignGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
}

void DesignGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // Half a text line down: with a font height of 14 the top edge lies at y = 7.
    const int frameTop = metrics.height() / 2;
    const QRect frame = rect().adjusted(0, frameTop, -1, -1);
    // Etched: a dark line with a light one just inside it.
    painter.setPen(QColor(28, 26, 24));
    painter.drawRect(frame);
    painter.setPen(QColor(255, 255, 255, 46));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));

    const QString caption = title();
    if (caption.isEmpty())
        return;
    const QRect titleRect(8, 0, metrics.horizontalAdvance(caption), metrics.height());
    // The fill cuts the gap in the frame line, so it must come after both rectangles and before
    // the text.
    painter.fillRect(titleRect, palette().color(QPalette::Window));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, caption);
}
