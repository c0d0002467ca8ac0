#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PX550"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("PX550"));
    window.resize(681, 745);
    window.show();
    return app.exec();
}
