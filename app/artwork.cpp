/*
 * Paints the program's banner and its icon at run time with QPainter, so neither needs an image
 * file. The two functions are independent and return finished images; they share only the display
 * green. The banner shows a full display face with a reading, while the icon reduces that face to
 * three bars.
 */
#include "app/artwork.h"

#include "panels/design_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor LcdGreen(120, 230, 140);

// A small display face with a position reading, as on the unit itself.
void DrawDisplayFace(QPainter &painter, const QRectF &face, const QString &reading)
{
    QLinearGradient bezel(face.topLeft(), face.bottomLeft());
    bezel.setColorAt(0, QColor(70, 76, 84));
    bezel.setColorAt(1, QColor(28, 30, 34));
    painter.setPen(QPen(QColor(12, 14, 16), 1));
    painter.setBrush(bezel);
    painter.drawRoundedRect(face, 4, 4);

    // The glass is inset by 4 on each side and the digits scale with it: a face 44 high leaves a
    // glass of 36 and a font size of int(28.8) = 28.
    const QRectF glass = face.adjusted(4, 4, -4, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(10, 24, 16));
    painter.drawRoundedRect(glass, 2, 2);

    QFont digits = MonoFont(int(glass.height() * 0.8));
    digits.setBold(true);
    painter.setFont(digits);
    painter.setPen(LcdGreen);
    // The 4 taken off the right keeps the last digit clear of the glass edge.
    painter.drawText(glass.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, reading);
}

} // namespace

QPixmap BannerPixmap(QSize size)
{
    // A new pixmap's pixels are undefined; the gradient below covers the whole area, so no
    // separate fill is needed.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient sky(area.topLeft(), area.topRight());
    sky.setColorAt(0, QColor(22, 34, 52));
    sky.setColorAt(0.6, QColor(44, 62, 86));
    sky.setColorAt(1, QColor(30, 40, 56));
    painter.fillRect(area, sky);

    // A thin accent line along the bottom edge.
    painter.fillRect(QRectF(0, area.height() - 2, area.width(), 2), QColor(94, 150, 210));

    QFont title = SansFont(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(14, 0, 140, area.height() - 2), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("PX550"));

    painter.setFont(SansFont(12));
    painter.setPen(QColor(190, 206, 226));
    painter.drawText(QRectF(124, 6, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Position display unit"));
    painter.drawText(QRectF(124, 24, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Configuration and monitoring over RS232"));

    // Placed from the right edge, while the captions' boxes end at a fixed x of 424. In a banner
    // 681 wide the face spans 431 to 581; below a width of 674 it would overlap those boxes.
    DrawDisplayFace(painter, QRectF(area.width() - 250, 8, 150, area.height() - 16),
                    QStringLiteral("-0012.50"));
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is drawn afresh rather than scaled from one image.
    for (int side : {16, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        // The body does not cover the whole square, so the rest must be cleared to transparent
        // first.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // All measures are in sixteenths of the side. At 32 the unit is 2, the body is 30 by 22 at
        // (1, 5) and the glass 24 by 16 at (4, 8).
        const qreal unit = side / 16.0;
        const QRectF body(unit * 0.5, unit * 2.5, side - unit, side - unit * 5);
        QLinearGradient shell(body.topLeft(), body.bottomLeft());
        shell.setColorAt(0, QColor(94, 112, 134));
        shell.setColorAt(1, QColor(42, 53, 68));
        painter.setPen(QPen(QColor(18, 20, 24), unit * 0.5));
        painter.setBrush(shell);
        painter.drawRoundedRect(body, unit * 1.5, unit * 1.5);
        const QRectF glass = body.adjusted(unit * 1.5, unit * 1.5, -unit * 1.5, -unit * 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(10, 24, 16));
        painter.drawRect(glass);
        // Three bars standing for the digits of the reading.
        painter.setBrush(LcdGreen);
        // Three bars on a quarter pitch leave half a pitch free at each end. At side 32 the pitch
        // is 6, and the bars, 5 wide, start at 7.5, 13.5 and 19.5.
        const qreal barWidth = glass.width() / 4;
        for (int i = 0; i < 3; ++i)
            painter.drawRect(QRectF(glass.left() + barWidth * (i + 0.5) + unit * 0.25,
                                    glass.top() + unit, barWidth - unit * 0.5,
                                    glass.height() - unit * 2));
        icon.addPixmap(pixmap);
    }
    return icon;
}
