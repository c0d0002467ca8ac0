#pragma once
#include "command_transaction.h"
#include "device_parameters.h"
#include "fake_serial_driver.h"
#include "parameter_commands.h"
#include "serial_port.h"
#include "text_log.h"

#include <gtest/gtest.h>

// A fresh fake unit on an open port, the record at its defaults, and the address box
// reading "07" unless a test says otherwise.
class FakeUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceParameters = DeviceParameterRecord{};
        SetAddressTextSource([] { return QStringLiteral("07"); });
        ASSERT_EQ(link.OpenFakePort(), 0u);
    }
    void TearDown() override
    {
        if (PortIsOpen)
            ClosePort();
        SetAddressTextSource(nullptr);
        DeviceParameters = DeviceParameterRecord{};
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

    FakeLinkFixtureState link;
};

inline FrameData Data(std::uint8_t d0, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3)
{
    return {d0, d1, d2, d3};
}

inline std::string RequestHex(std::uint8_t address, std::string_view command, const FrameData &data)
{
    return FrameHex(BuildFrame(address, MakeCommand(command), data));
}
