#pragma once
#include "link/device_link.h"
#include "link/text_log.h"
#include "params/device_parameters.h"
#include "params/entry_text.h"
#include "params/parameter_client.h"
#include "tests/params/record_run.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

// A fresh fake unit on an open port, its own client, a record at its defaults that keeps what
// the unit answered and what is to be sent (as the window's model of its unit does), and the
// address box reading "07" unless a test says otherwise.
class FakeUnitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(link.OpenFakePort(), 0u); }
    void TearDown() override
    {
        if (link.device.PortIsOpen())
            link.device.ClosePort();
    }

    // Replies to every request with `data` under the request's own address and command.
    void AnswerWith(const FrameData &data)
    {
        link.driver.respond = [data](const DeviceFrame &request) {
            return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request), data,
                                    FrameByte::ReplyAck));
        };
    }
    void Silence() { link.driver.respond = nullptr; }
    const DeviceFrame &LastRequest() const { return link.driver.writtenFrames.back(); }
    void ForgetHistory()
    {
        link.driver.writtenFrames.clear();
        StatusLog().Clear();
    }

    TextLog &StatusLog() { return link.statusLog; }
    // The frame address the window would take from its address box as it stands.
    std::uint8_t FrameAddress() const { return FrameAddressOf(addressBox); }
    // Runs a read (set false) of the parameter, whose value the record keeps, or a set of the
    // record's value, for the unit the address box names.
    ParameterReply Run(Parameter parameter, bool set)
    {
        return RunOnRecord(client, DeviceParameters, parameter, FrameAddress(), set);
    }

    FakeLinkFixtureState link;
    ParameterClient client{link.device};
    DeviceParameterRecord DeviceParameters;
    QString addressBox = QStringLiteral("07");
};

inline FrameData Data(std::uint8_t d0, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3)
{
    return {d0, d1, d2, d3};
}

inline std::string RequestHex(std::uint8_t address, std::string_view command, const FrameData &data)
{
    return FrameHex(BuildFrame(address, MakeCommand(command), data));
}
