#pragma once
#include "app/main_window.h"
#include "app/message_monitor.h"
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "panels/status_shape.h"
#include "params/device_parameters.h"
#include "params/row_rules.h"
#include "tests/support/fake_serial_driver.h"
#include "tests/support/sim_process.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

// Tests drive the window as the operator does: they find its controls by their object names,
// click them and read what they show.

// Runs `step` every 10 ms while a modal dialog's loop runs, until it returns true.
inline void WhileModal(std::function<bool()> step)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step())
            timer->deleteLater();
    });
    timer->start();
}

// The control of that name in `window` (its monitor included). A name the window does not
// have fails the test at once.
template<typename Control = QWidget> Control *Find(const QWidget &window, const QString &name)
{
    Control *control = window.findChild<Control *>(name);
    if (!control) {
        ADD_FAILURE() << "no control named " << name.toStdString();
        throw std::logic_error("no control named " + name.toStdString());
    }
    return control;
}

// Clicks a button as the operator can: only an enabled one that shows with its window. The
// click leaves the keyboard focus where it was.
inline void Click(QAbstractButton *button)
{
    const std::string name = button->objectName().toStdString();
    if (!button->isEnabled()) {
        ADD_FAILURE() << name << " is disabled: the operator cannot click it";
        return;
    }
    if (!button->isVisibleTo(button->window())) {
        ADD_FAILURE() << name << " is hidden: the operator cannot click it";
        return;
    }
    button->click();
}

inline void Click(const QWidget &window, const QString &name)
{
    Click(Find<QAbstractButton>(window, name));
}

// The hidden test command's button: never shown to the operator, but enabled, so its click
// runs it.
inline void ClickHidden(const QWidget &window, const QString &name)
{
    auto *button = Find<QAbstractButton>(window, name);
    EXPECT_TRUE(button->isHidden()) << name.toStdString() << " shows: click it with Click";
    EXPECT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
}

// The radio of a device type in the "Device type" group, by its caption.
inline QRadioButton *DeviceTypeRadio(const QWidget &window, int deviceType)
{
    const QString caption = QString::fromLatin1(DeviceTypeMnemonic(deviceType));
    for (QRadioButton *radio : Find(window, "deviceTypeGroup")->findChildren<QRadioButton *>())
        if (radio->text() == caption)
            return radio;
    ADD_FAILURE() << "no radio captioned " << caption.toStdString();
    throw std::logic_error("no radio captioned " + caption.toStdString());
}

// A control of a parameter row: `part` is "Caption", "Value", "ReadButton", "SetCaption",
// "Editor", "SetButton" or "Circle", after the row's name in the row table.
template<typename Control = QWidget>
Control *RowControl(const QWidget &window, RowId row, const char *part)
{
    return Find<Control>(window, QString::fromLatin1(RuleOf(row).name) + part);
}

inline QString RowValue(const QWidget &window, RowId row)
{
    return RowControl<QLabel>(window, row, "Value")->text();
}

inline QColor RowCircle(const QWidget &window, RowId row)
{
    return RowControl<StatusShape>(window, row, "Circle")->brushColor();
}

// A text box's lines as the operator reads them; none when it is empty.
inline QStringList TextLines(const QPlainTextEdit *box)
{
    const QString text = box->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// What the status log box and the monitor show.
inline QStringList StatusLines(const QWidget &window)
{
    return TextLines(Find<QPlainTextEdit>(window, "statusLog"));
}

inline MessageMonitor *Monitor(const QWidget &window)
{
    return Find<MessageMonitor>(window, "messageMonitor");
}

inline QStringList TraceLines(const QWidget &window)
{
    return TextLines(Monitor(window)->traceView);
}

inline QTimer *AcquisitionTimer(const QWidget &window)
{
    return Find<QTimer>(window, "acquisitionTimer");
}

// The window records its writes in the change history: the tests' go to a file of this run,
// never to the user's own history.
inline void KeepHistoryOfTests()
{
    static QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("PX550_HISTORY_DB"))
        qputenv("PX550_HISTORY_DB", dir.filePath(QStringLiteral("history.sqlite")).toLocal8Bit());
}

// A fresh main window over the scripted fake port, its connection as at program start.
// Any port name opens on the fake.
class FakeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeepHistoryOfTests();
        window = std::make_unique<MainWindow>(&link.driver);
    }
    void TearDown() override
    {
        window.reset(); // closes the port while the fake is still there
    }
    void Start()
    {
        Find<QComboBox>(*window, "portBox")->setEditText(QStringLiteral("fake"));
        Click(*window, "startButton");
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    const DeviceLink &WindowLink() const { return window->Link(); }

    FakeLinkFixtureState link; // before the window, which uses its driver until it goes
    std::unique_ptr<MainWindow> window;
};

// A fresh main window over the QSerialPort driver; StartOnSim starts px550-sim on its
// pseudo-terminal and clicks START on it.
class SimWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeepHistoryOfTests();
        window = std::make_unique<MainWindow>(&driver);
    }
    void TearDown() override
    {
        window.reset();
        sim.reset();
    }
    void StartOnSim(const QStringList &arguments = {})
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        window->PresetPort(QString::fromStdString(sim->Path()));
        Click(*window, "startButton");
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    const DeviceLink &WindowLink() const { return window->Link(); }

    QtSerialDriver driver; // before the window, which uses it until it goes
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;
};
