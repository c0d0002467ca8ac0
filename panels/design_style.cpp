/*
 * Converts the design's colour numbers to QColor and builds fonts from family lists that Qt tries
 * in order.
 */
#include "panels/design_style.h"

QColor DesignColor(unsigned tcolor)
{
    // Bits above the low 24 are dropped, so the colour is fully opaque.
    return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF);
}

QFont SansFont(int pixelSize)
{
    QFont font;
    // The condensed face where available comes closest to the design's narrow captions.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("DejaVu Sans Condensed")});
    // The hint steers Qt's choice when none of the listed families is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

QFont MonoFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}
