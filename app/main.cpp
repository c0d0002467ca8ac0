#include "Unit1.h"
#include "application.h"
#include "qt_serial_driver.h"
#include "serial_driver.h"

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

    QtSerialDriver driver;
    UseSerialDriver(&driver);
    int result = 0;
    {
        TForm1 form;
        if (options.isSet(port))
            form.PresetPort(options.value(port));
        if (const QScreen *screen = form.screen())
            form.move(screen->availableGeometry().center() - form.rect().center());
        form.show();
        result = app.exec();
    }
    UseSerialDriver(nullptr);
    return result;
}
