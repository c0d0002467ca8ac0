#include "app/Unit1.h"
#include "app/application.h"

#include <QCommandLineParser>
#include <QScreen>

int main(int argc, char **argv)
{
    Px550Application app(argc, argv);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Configures and watches PX550 units."));
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Preset the serial port box to <path>."),
                                  QStringLiteral("path"));
    options.addOption(port);
    options.process(app);

    TForm1 form;
    if (options.isSet(port))
        form.PresetPort(options.value(port));
    if (const QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
