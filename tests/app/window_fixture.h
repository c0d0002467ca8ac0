#pragma once
#include "app/main_window.h"
#include "app/message_monitor.h"
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "panels/status_shape.h"
#include "params/device_parameters.h"
#include "tests/support/fake_serial_driver.h"
#include "tests/support/sim_process.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

// A fresh main window over the scripted fake port, its connection as at program start.
// Any port name opens on the fake.
class FakeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { window = std::make_unique<MainWindow>(&link.driver); }
    void TearDown() override
    {
        window.reset(); // closes the port while the fake is still there
    }
    void Start()
    {
        window->portBox->setEditText(QStringLiteral("fake"));
        window->onStartClicked();
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    // The window's own link and logs.
    DeviceLink &WindowLink() { return window->Connection.Link; }
    TextLog &StatusLog() { return window->Connection.StatusLog; }
    TextLog &MessageTrace() { return window->Connection.MessageTrace; }

    FakeLinkFixtureState link; // before the window, which uses its driver until it goes
    std::unique_ptr<MainWindow> window;
};

// A fresh main window over the QSerialPort driver; StartOnSim starts px550-sim on its
// pseudo-terminal and clicks START on it.
class SimWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { window = std::make_unique<MainWindow>(&driver); }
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
        window->onStartClicked();
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    // The window's own link and logs.
    DeviceLink &WindowLink() { return window->Connection.Link; }
    TextLog &StatusLog() { return window->Connection.StatusLog; }
    TextLog &MessageTrace() { return window->Connection.MessageTrace; }

    QtSerialDriver driver; // before the window, which uses it until it goes
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;
};
