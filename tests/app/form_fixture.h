#pragma once
#include "Unit1.h"
#include "Unit3.h"
#include "command_transaction.h"
#include "device_parameters.h"
#include "fake_serial_driver.h"
#include "qt_serial_driver.h"
#include "serial_port.h"
#include "sim_process.h"
#include "status_shape.h"
#include "text_log.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

// A fresh main window over the scripted fake port, with the link, the logs and the parameter
// record as at program start. Any port name opens on the fake.
class FakeFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceParameters = DeviceParameterRecord{};
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        form.reset(); // closes the port while the fake is still installed
        DeviceParameters = DeviceParameterRecord{};
    }
    void Start()
    {
        form->ComboBox1->setEditText(QStringLiteral("fake"));
        form->Button2Click();
        ASSERT_TRUE(PortIsOpen);
    }

    FakeLinkFixtureState link;
    std::unique_ptr<TForm1> form;
};

// A fresh main window over the QSerialPort driver; StartOnSim starts px550-sim on its
// pseudo-terminal and clicks START on it.
class SimFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceParameters = DeviceParameterRecord{};
        CommandRequest = {};
        StatusLog().Clear();
        MessageTrace().Clear();
        UseSerialDriver(&driver);
        ResetPortState();
        form = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        form.reset();
        UseSerialDriver(nullptr);
        ResetPortState();
        sim.reset();
        DeviceParameters = DeviceParameterRecord{};
    }
    void StartOnSim(const QStringList &arguments = {})
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        form->PresetPort(QString::fromStdString(sim->Path()));
        form->Button2Click();
        ASSERT_TRUE(PortIsOpen);
    }

    QtSerialDriver driver;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TForm1> form;
};
