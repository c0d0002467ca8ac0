// Writes the program icon, drawn in code by the window's artwork, as one PNG per size for the
// desktop's icon theme: OUTDIR/<N>x<N>/apps/NAME.png. Runs at build time, offscreen.
#include "app/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTDIR NAME\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) {
        std::fprintf(stderr, "the program icon has no pixmaps\n");
        return 1;
    }
    for (const QSize &size : sizes) {
        const QString dir =
            QStringLiteral("%1/%2x%3/apps").arg(outDir).arg(size.width()).arg(size.height());
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !icon.pixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
