#pragma once
#include "command_transaction.h"
#include "device_parameters.h"
#include "parameter_commands.h"
#include "qt_serial_driver.h"
#include "serial_port.h"
#include "sim_process.h"
#include "text_log.h"

#include <gtest/gtest.h>
#include <memory>

// The virtual unit on its pseudo-terminal, opened through the production driver, with the
// record, the logs and the link as at program start. The address box reads `addressBox`.
class SimUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceParameters = DeviceParameterRecord{};
        CommandRequest = {};
        StatusLog().Clear();
        MessageTrace().Clear();
        SetMonitorCaptionSource(nullptr);
    }

    void TearDown() override
    {
        if (PortIsOpen)
            ClosePort();
        ResetPortState();
        UseSerialDriver(nullptr);
        SetAddressTextSource(nullptr);
        DeviceParameters = DeviceParameterRecord{};
        sim.reset();
    }

    void Connect(const QStringList &arguments)
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        UseSerialDriver(&driver);
        ASSERT_EQ(OpenLikeStart(sim->Path()), 0u);
        SetAddressTextSource([this] { return addressBox; });
    }

    QString LastLine() const
    {
        return StatusLog().Lines().isEmpty() ? QString() : StatusLog().Lines().back();
    }

    QtSerialDriver driver;
    std::unique_ptr<SimProcess> sim;
    QString addressBox = QStringLiteral("00");
};
