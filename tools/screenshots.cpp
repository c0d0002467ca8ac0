// Renders the main window for each device type and the message monitor to PNG files, against
// a running px550-sim: px550-screenshots <port path> <output folder> [<port of a moving unit>].
// With the third argument it also streams the moving unit's position into the list and graph.
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/application.h"
#include "app/find_units_dialog.h"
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
        TForm1 form;
        form.PresetPort(QString::fromLocal8Bit(argv[1]));
        form.show();
        ok = Save(&form, out.filePath("main-window-start.png")) && ok;
        form.Button2Click();
        if (!form.Connection.Link.PortIsOpen()) {
            std::fprintf(stderr, "could not open %s\n", argv[1]);
            return 1;
        }
        QRadioButton *const radios[] = {form.RadioButton4, form.RadioButton5, form.RadioButton6,
                                        form.RadioButton7, form.RadioButton1, form.RadioButton2,
                                        form.RadioButton3};
        for (QRadioButton *radio : radios) {
            // A fresh session each time, so the log tells just this selection.
            form.Button3Click();
            form.Button2Click();
            radio->click(); // as the operator: runs the selection against the unit
            ok = Save(&form, out.filePath("main-window-" + radio->text() + ".png")) && ok;
        }

        // A few exchanges with the monitor open, as a technician would watch them.
        form.Button51Click();
        ParameterClient &client = form.Connection.Parameters;
        client.DeviceTypeCommand(form.FrameAddress(), false);
        client.ReadSoftwareVersion(form.FrameAddress());
        client.ReadPosition(form.FrameAddress());
        ok = Save(form.Form3, out.filePath("message-monitor.png")) && ok;
        form.Button51Click();

        // Find units: the dialog scans the line as it opens.
        {
            FindUnitsDialog find(client, &form);
            find.show();
            QApplication::processEvents(); // runs the scan
            ok = Save(&find, out.filePath("find-units.png")) && ok;
        }
        // Unit profile: the unit's own profile after two of its parameters were changed.
        {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("unit00.json"));
            ProfileDialog profile(client, 0, &form);
            profile.SaveFileDialog = [&] { return path; };
            profile.SaveUnitClick();
            client.DeviceParameters.Unit = 1;
            client.UnitCommand(0, true);
            client.DeviceParameters.Direction = 1;
            client.DirectionCommand(0, true);
            profile.show();
            profile.LoadProfile(path);
            ok = Save(&profile, out.filePath("unit-profile.png")) && ok;
            profile.ApplyClick(); // and back as it was
        }
        form.Button3Click();
    }
    if (argc == 4) {
        TForm1 form; // a fresh program, as the operator starts it
        form.PresetPort(QString::fromLocal8Bit(argv[3]));
        form.show();
        form.Button2Click();
        form.RadioButton1->click(); // E_Incr
        form.Button54Click();       // the graph panel
        form.Edit2->setText(QStringLiteral("100"));
        form.Button4Click();
        QElapsedTimer streaming;
        streaming.start();
        while (streaming.elapsed() < 12000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok = Save(&form, out.filePath("graph-and-list.png")) && ok;
        form.Button5Click();
        form.Button3Click();
    }
    return ok ? 0 : 1;
}
