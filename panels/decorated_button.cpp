/*
 * Paints a push button entirely by itself, in layers from back to front: gradient body, top
 * highlight, focus ring, caption. The button's state is read afresh at each paint and picks the
 * colours, with disabled taking precedence over pressed, and pressed over hovered.
 */
#include "panels/decorated_button.h"

#include "panels/design_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionButton>

DecoratedButton::DecoratedButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setFont(SansFont(13));
    // Makes Qt repaint when the pointer enters or leaves; without it the hover colours could
    // appear late or linger.
    setAttribute(Qt::WA_Hover);
}

void DecoratedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside: a
    // left edge at 0.5 covers 0 to 1.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    const bool pressed = isDown() || isChecked();
    const bool hovered = enabled && underMouse();

    QColor top(94, 112, 134), bottom(42, 53, 68);
    if (!enabled) {
        top = QColor(104, 104, 104);
        bottom = QColor(78, 78, 78);
    } else if (pressed) {
        // Swapping the ends puts the dark colour on top, so the face looks sunken.
        std::swap(top, bottom);
    } else if (hovered) {
        top = top.lighter(118);
        bottom = bottom.lighter(118);
    }
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setPen(QPen(QColor(18, 20, 24), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 3, 3);

    // A light line under the top edge reads as a raised face.
    if (!pressed) {
        painter.setPen(QPen(QColor(255, 255, 255, enabled ? 60 : 30), 1));
        painter.drawLine(QPointF(frame.left() + 3, frame.top() + 1),
                         QPointF(frame.right() - 3, frame.top() + 1));
    }
    if (hasFocus() && enabled) {
        painter.setPen(QPen(QColor(150, 200, 255, 160), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    }

    painter.setPen(enabled ? QColor(Qt::white) : QColor(176, 176, 176));
    painter.setFont(font());
    // Top and bottom move together, so the caption shifts down one pixel while pressed without
    // changing the height it is centred in.
    const QRect textRect = rect().adjusted(2, pressed ? 1 : 0, -2, pressed ? 1 : 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}
