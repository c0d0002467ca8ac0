// Renders the main window for each device type and the message monitor to PNG files, against
// a running px550-sim: px550-screenshots <port path> <output folder> [<port of a moving unit>].
// With the third argument it also streams the moving unit's position into the list and graph.
#include "app/application.h"
#include "app/find_units_dialog.h"
#include "app/main_window.h"
#include "app/message_monitor.h"
#include "app/profile_dialog.h"
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/serial_driver.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A window picture has few colours beyond the anti-aliased edges of its text: the 256 most
// frequent ones keep it looking the same at a fraction of the file size.
QImage WithPalette(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x]];
    }
    QList<std::pair<int, QRgb>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.append({it.value(), it.key()});
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    QList<QRgb> palette;
    for (int i = 0; i < byCount.size() && i < 256; ++i)
        palette.append(byCount[i].second);
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

bool Save(QWidget *window, const QString &path)
{
    QApplication::processEvents();
    const bool saved = WithPalette(window->grab().toImage()).save(path, "PNG", 0);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Px550Application app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: px550-screenshots <port path> <output folder> [<moving unit port>]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    bool ok = true;
    {
        MainWindow window;
        window.PresetPort(QString::fromLocal8Bit(argv[1]));
        window.show();
        ok = Save(&window, out.filePath("main-window-start.png")) && ok;
        window.onStartClicked();
        if (!window.Connection.Link.PortIsOpen()) {
            std::fprintf(stderr, "could not open %s\n", argv[1]);
            return 1;
        }
        QRadioButton *const radios[] = {
            window.deviceTypeRadio(M_Sens), window.deviceTypeRadio(M_Incr),
            window.deviceTypeRadio(M_1Vpp), window.deviceTypeRadio(M_SSI),
            window.deviceTypeRadio(E_Incr), window.deviceTypeRadio(E_1Vpp),
            window.deviceTypeRadio(E_SSI)};
        for (QRadioButton *radio : radios) {
            // A fresh session each time, so the log tells just this selection.
            window.onCloseClicked();
            window.onStartClicked();
            radio->click(); // as the operator: runs the selection against the unit
            ok = Save(&window, out.filePath("main-window-" + radio->text() + ".png")) && ok;
        }

        // A few exchanges with the monitor open, as a technician would watch them.
        window.onMonitorClicked();
        ParameterClient &client = window.Connection.Parameters;
        client.Read(Parameter::DeviceType, window.FrameAddress());
        client.ReadSoftwareVersion(window.FrameAddress());
        client.ReadPosition(window.FrameAddress());
        ok = Save(window.monitor, out.filePath("message-monitor.png")) && ok;
        window.onMonitorClicked();

        // Find units: the dialog scans the line as it opens.
        {
            FindUnitsDialog find(client, &window);
            find.show();
            QApplication::processEvents(); // runs the scan
            ok = Save(&find, out.filePath("find-units.png")) && ok;
        }
        // Unit profile: the unit's own profile after two of its parameters were changed.
        {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("unit00.json"));
            ProfileDialog profile(client, 0, &window);
            profile.SaveFileDialog = [&] { return path; };
            profile.SaveUnitClick();
            client.Set(Parameter::Unit, 0, 1);
            client.Set(Parameter::Direction, 0, 1);
            profile.show();
            profile.LoadProfile(path);
            ok = Save(&profile, out.filePath("unit-profile.png")) && ok;
            profile.ApplyClick(); // and back as it was
        }
        window.onCloseClicked();
    }
    if (argc == 4) {
        MainWindow window; // a fresh program, as the operator starts it
        window.PresetPort(QString::fromLocal8Bit(argv[3]));
        window.show();
        window.onStartClicked();
        window.deviceTypeRadio(E_Incr)->click(); // E_Incr
        window.onGraphClicked();                 // the graph panel
        window.cycleTimeEdit->setText(QStringLiteral("100"));
        window.onCyclicStartClicked();
        QElapsedTimer streaming;
        streaming.start();
        while (streaming.elapsed() < 12000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok = Save(&window, out.filePath("graph-and-list.png")) && ok;
        window.onCyclicStopClicked();
        window.onCloseClicked();
    }
    return ok ? 0 : 1;
}
