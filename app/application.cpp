/*
 * Sets the program's name, icon and style, and wraps Qt's event delivery so that an exception from
 * an event handler ends in an error box instead of leaving the event loop.
 */
#include "app/application.h"

#include "app/artwork.h"

#include <QMessageBox>
#include <QStyleFactory>
#include <exception>

Px550Application::Px550Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("PX550"));
    setWindowIcon(ProgramIcon());
    // One look on every platform; the window's colours are chosen for it.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
}

bool Px550Application::notify(QObject *receiver, QEvent *event)
{
    // Holds a copy of the text, because the exception is gone by the time the box opens after the
    // catch blocks.
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    QMessageBox::critical(activeWindow(), applicationName(), message);
    // Reports the event as not handled.
    return false;
}
