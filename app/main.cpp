#include "app/application.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/remembered_choices.h"
#include "app/screen_fit.h"

#include <QScreen>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // Answered before the application object exists: it needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramOptions options = ParseProgramOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "px550: %s\n", qPrintable(options.error));
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(qPrintable(options.help ? ProgramHelpText() : ProgramVersionText()), stdout);
        return 0;
    }

    Px550Application app(argc, argv);
    auto *mainWindow = new MainWindow;
    mainWindow->RememberChoices(std::make_unique<RememberedChoices>());
    if (!options.port.isEmpty())
        mainWindow->PresetPort(options.port);
    const QScreen *screen = mainWindow->screen();
    std::unique_ptr<QWidget> shown(
        ShowFitted(mainWindow, screen ? screen->availableGeometry() : QRect()));
    return app.exec();
}
