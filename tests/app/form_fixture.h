#pragma once
#include "app/Unit1.h"
#include "app/Unit3.h"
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
class FakeFormTest : public ::testing::Test
{
protected:
    void SetUp() override { form = std::make_unique<TForm1>(&link.driver); }
    void TearDown() override
    {
        form.reset(); // closes the port while the fake is still there
    }
    void Start()
    {
        form->ComboBox1->setEditText(QStringLiteral("fake"));
        form->Button2Click();
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    // The window's own link and logs.
    DeviceLink &WindowLink() { return form->Connection.Link; }
    TextLog &StatusLog() { return form->Connection.StatusLog; }
    TextLog &MessageTrace() { return form->Connection.MessageTrace; }

    FakeLinkFixtureState link; // before the window, which uses its driver until it goes
    std::unique_ptr<TForm1> form;
};

// A fresh main window over the QSerialPort driver; StartOnSim starts px550-sim on its
// pseudo-terminal and clicks START on it.
class SimFormTest : public ::testing::Test
{
protected:
    void SetUp() override { form = std::make_unique<TForm1>(&driver); }
    void TearDown() override
    {
        form.reset();
        sim.reset();
    }
    void StartOnSim(const QStringList &arguments = {})
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        form->PresetPort(QString::fromStdString(sim->Path()));
        form->Button2Click();
        ASSERT_TRUE(WindowLink().PortIsOpen());
    }

    // The window's own link and logs.
    DeviceLink &WindowLink() { return form->Connection.Link; }
    TextLog &StatusLog() { return form->Connection.StatusLog; }
    TextLog &MessageTrace() { return form->Connection.MessageTrace; }

    QtSerialDriver driver; // before the window, which uses it until it goes
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TForm1> form;
};
