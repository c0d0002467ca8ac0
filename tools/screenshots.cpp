// Renders the main window for each device type and the message monitor to PNG files, against
// a running px550-sim: px550-screenshots <port path> <output folder> [<port of a moving unit>].
// With the third argument it also streams the moving unit's position into the list, the graph
// and the trend.
#include "app/application.h"
#include "app/find_units_dialog.h"
#include "app/main_window.h"
#include "app/profile_dialog.h"
#include "app/profile_editor.h"
#include "app/trend_window.h"
#include "link/device_link.h"
#include "tests/app/window_controls.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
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
    // Every step is the operator's click; one the window would not take spoils the pictures.
    const auto click = [&ok](const QWidget &window, const char *name) {
        if (!ClickNamed(window, name)) {
            std::fprintf(stderr, "cannot click %s\n", name);
            ok = false;
        }
    };
    // Runs `step` on the modal dialog of `window` (a window or a dialog), while it is open,
    // until it returns true.
    const auto whileModal = [](QWidget &window, std::function<bool(QDialog *)> step) {
        auto *timer = new QTimer(&window);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &window, step] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->parent() == &window && step(dialog))
                timer->deleteLater();
        });
        timer->start();
    };
    {
        MainWindow window;
        window.PresetPort(QString::fromLocal8Bit(argv[1]));
        window.show();
        ok = Save(&window, out.filePath("main-window-start.png")) && ok;
        click(window, "startButton");
        if (!window.Link().PortIsOpen()) {
            std::fprintf(stderr, "could not open %s\n", argv[1]);
            return 1;
        }
        for (const char *radioName : {"mSensRadio", "mIncrRadio", "m1VppRadio", "mSsiRadio",
                                      "eIncrRadio", "e1VppRadio", "eSsiRadio"}) {
            auto *radio = ControlNamed<QRadioButton>(window, radioName);
            if (!radio) {
                std::fprintf(stderr, "no %s\n", radioName);
                return 1;
            }
            // A fresh session each time, so the log tells just this selection.
            click(window, "closeButton");
            click(window, "startButton");
            radio->click(); // as the operator: runs the selection against the unit
            ok = Save(&window, out.filePath("main-window-" + radio->text() + ".png")) && ok;
        }

        // A few exchanges with the monitor open, as a technician would watch them: the
        // device type, the software version and the position.
        click(window, "monitorButton");
        click(window, "deviceTypeReadButton");
        click(window, "softwareVersionReadButton");
        click(window, "positionReadButton");
        ok = Save(ControlNamed<QWidget>(window, "messageMonitor"),
                  out.filePath("message-monitor.png")) &&
             ok;
        click(window, "monitorButton");

        // Find units: the dialog scans the line as it opens.
        whileModal(window, [&](QDialog *find) {
            auto *dialog = qobject_cast<FindUnitsDialog *>(find);
            if (!dialog || dialog->ScansFinished() == 0)
                return false;
            ok = Save(dialog, out.filePath("find-units.png")) && ok;
            dialog->CancelButton->click();
            return true;
        });
        click(window, "findUnitsButton");

        // Unit profile: the unit's own profile after two of its parameters were changed.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unit00.json"));
        whileModal(window, [&](QDialog *dialog) {
            auto *profile = qobject_cast<ProfileDialog *>(dialog);
            if (!profile)
                return false;
            profile->SaveFileDialog = [&] { return path; };
            profile->SaveButton->click();
            profile->CloseButton->click();
            return true;
        });
        click(window, "profileButton");
        ControlNamed<QComboBox>(window, "unitEditor")->setEditText(QStringLiteral("Inch"));
        click(window, "unitSetButton");
        ControlNamed<QComboBox>(window, "directionEditor")->setEditText(QStringLiteral("Down"));
        click(window, "directionSetButton");
        whileModal(window, [&](QDialog *dialog) {
            auto *profile = qobject_cast<ProfileDialog *>(dialog);
            if (!profile)
                return false;
            profile->OpenFileDialog = [&] { return path; };
            profile->LoadButton->click();
            ok = Save(profile, out.filePath("unit-profile.png")) && ok;
            profile->ApplyButton->click(); // and back as it was
            profile->CloseButton->click();
            return true;
        });
        click(window, "profileButton");

        // Unit 17 compared with unit 18, two of the differences left out.
        ControlNamed<QComboBox>(window, "addressBox")->setEditText(QStringLiteral("17"));
        whileModal(window, [&](QDialog *dialog) {
            auto *profile = qobject_cast<ProfileDialog *>(dialog);
            if (!profile)
                return false;
            ControlNamed<QSpinBox>(*profile, "compareAddressBox")->setValue(18);
            click(*profile, "compareUnitButton");
            click(*profile, "applyBoxDIR");
            click(*profile, "applyBoxREV");
            ok = Save(profile, out.filePath("profile-compare.png")) && ok;
            click(*profile, "closeProfileButton");
            return true;
        });
        click(window, "profileButton");
        ControlNamed<QComboBox>(window, "addressBox")->setEditText(QStringLiteral("00"));

        // A new profile in the editor, with a value it refuses.
        whileModal(window, [&](QDialog *dialog) {
            auto *profile = qobject_cast<ProfileDialog *>(dialog);
            if (!profile)
                return false;
            profile->DeviceTypeDialog = [] { return std::optional<int>(E_SSI); };
            whileModal(*profile, [&](QDialog *opened) {
                auto *editor = qobject_cast<ProfileEditor *>(opened);
                if (!editor)
                    return false;
                auto *direction = ControlNamed<QComboBox>(*editor, "profileValueDIR");
                direction->setCurrentIndex(direction->findText(QStringLiteral("Down")));
                ControlNamed<QLineEdit>(*editor, "profileValueREV")->setText(QStringLiteral("0"));
                ok = Save(editor, out.filePath("profile-editor.png")) && ok;
                editor->DiscardChangesDialog = [] { return true; };
                click(*editor, "closeProfileEditorButton");
                return true;
            });
            click(*profile, "newProfileButton");
            click(*profile, "closeProfileButton");
            return true;
        });
        click(window, "profileButton");
        click(window, "closeButton");
    }
    if (argc == 4) {
        MainWindow window; // a fresh program, as the operator starts it
        window.PresetPort(QString::fromLocal8Bit(argv[3]));
        window.show();
        click(window, "startButton");
        click(window, "eIncrRadio");
        click(window, "graphButton"); // the graph panel
        ControlNamed<QLineEdit>(window, "cycleTimeEdit")->setText(QStringLiteral("100"));
        click(window, "cyclicStartButton");
        QElapsedTimer streaming;
        streaming.start();
        while (streaming.elapsed() < 12000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ok = Save(&window, out.filePath("graph-and-list.png")) && ok;

        // The trend of the same stream: following it, then paused, zoomed in by a drag over
        // a few seconds, with the cursor on a position.
        click(window, "trendButton");
        auto *trend = ControlNamed<TrendWindow>(window, "trendWindow");
        if (!trend) {
            std::fprintf(stderr, "no trendWindow\n");
            return 1;
        }
        QElapsedTimer settling; // the window is laid out and its first redraws are done
        settling.start();
        while (settling.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        trend->Redraw();
        ok = Save(trend, out.filePath("trend-live.png")) && ok;
        click(*trend, "trendPauseButton");
        auto *view = ControlNamed<QChartView>(*trend, "trendChart");
        QChart *chart = view->chart();
        const auto pixel = [&](qint64 timeMs) {
            const QPointF at = chart->mapToPosition(QPointF(timeMs, 0), chart->series().front());
            return view->mapFromScene(chart->mapToScene(at)).x();
        };
        const QRect area = view->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
        const qint64 newest = trend->ViewToMs();
        const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                               Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        };
        // A flat drag: the time range only, the Y range follows what shows.
        const QPoint dragFrom(pixel(newest - 8000), area.center().y());
        const QPoint dragTo(pixel(newest - 2000), area.center().y());
        mouse(QEvent::MouseButtonPress, dragFrom, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, dragTo, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, dragTo, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseMove, QPoint(pixel(newest - 4500), area.center().y()), Qt::NoButton,
              Qt::NoButton);
        ok = Save(trend, out.filePath("trend-zoomed.png")) && ok;
        click(window, "cyclicStopButton");
        click(window, "closeButton");
    }
    return ok ? 0 : 1;
}
