#include "app/application.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/profile_editor.h"
#include "app/remembered_choices.h"
#include "app/screen_fit.h"

#include <QScreen>
#include <cstdio>
#include <memory>

namespace {

int Refuse(const QString &error)
{
    std::fprintf(stderr, "px550: %s\n", qPrintable(error));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before the application object exists: it needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ProgramOptions early = ParseEarlyOptions(arguments);
    if (!early.error.isEmpty())
        return Refuse(early.error);
    if (early.help || early.version) {
        std::fputs(qPrintable(early.help ? ProgramHelpText() : ProgramVersionText()), stdout);
        return 0;
    }

    Px550Application app(argc, argv);
    // The application object has taken Qt's own options; what is left must be ours.
    const ProgramOptions options = ParseProgramOptions(QCoreApplication::arguments());
    if (!options.error.isEmpty())
        return Refuse(options.error);
    if (!options.editProfile.isEmpty()) {
        // The editor alone: a profile is edited without a port or a unit.
        QString error;
        const auto editor = OpenProfileEditor(
            options.editProfile, [] { return AskDeviceType(nullptr); }, &error);
        if (!editor)
            return error.isEmpty() ? 0 : Refuse(error); // empty: no type was chosen
        // A dialog's Close only hides it: the program ends with it.
        QObject::connect(editor.get(), &QDialog::finished, &app, &QCoreApplication::quit);
        editor->show();
        return app.exec();
    }
    auto *mainWindow = new MainWindow;
    mainWindow->RememberChoices(std::make_unique<RememberedChoices>());
    if (!options.port.isEmpty())
        mainWindow->PresetPort(options.port);
    if (!options.lendCaFile.isEmpty())
        mainWindow->SetLendCaFile(options.lendCaFile);
    const QScreen *screen = mainWindow->screen();
    std::unique_ptr<QWidget> shown(
        ShowFitted(mainWindow, screen ? screen->availableGeometry() : QRect()));
    return app.exec();
}
