#pragma once
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "params/device_parameters.h"
#include "params/entry_text.h"
#include "params/parameter_client.h"
#include "tests/params/record_run.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>
#include <memory>

// The virtual unit on its pseudo-terminal, opened through the production driver, with its own
// link, empty logs and the record at its defaults, tracing off. The address box reads
// `addressBox`.
class SimUnitTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (device.PortIsOpen())
            device.ClosePort();
        sim.reset();
    }

    void Connect(const QStringList &arguments)
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        ASSERT_EQ(OpenLikeStart(device, sim->Path()), 0u);
    }

    TextLog &StatusLog() { return statusLog; }
    QString LastLine() const
    {
        return statusLog.Lines().isEmpty() ? QString() : statusLog.Lines().back();
    }
    // The frame address the window would take from its address box as it stands.
    std::uint8_t FrameAddress() const { return FrameAddressOf(addressBox); }
    // A read of the parameter into the record, or a set of the record's value.
    ParameterReply Run(Parameter parameter, bool set)
    {
        return RunOnRecord(client, DeviceParameters, parameter, FrameAddress(), set);
    }

    QtSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    DeviceLink device{driver, statusLog, messageTrace};
    ParameterClient client{device};
    DeviceParameterRecord DeviceParameters;
    std::unique_ptr<SimProcess> sim;
    QString addressBox = QStringLiteral("00");
};
