// What a failed transaction hands back, and the one wording of it every front end shows.
#include "link/device_link.h"
#include "link/exchange_result.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

namespace {

// Each row makes one command fail in a different way and pins the statuses, the byte count and the
// sentence built from them. Silence and a cut-off frame share a receive status; bytesReceived, 0
// or 5, tells them apart. A reply from another address is valid as a frame, so both statuses stay
// 0 and wrongAddress carries the reason.
TEST(ExchangeResultTest, FailedTransactionsCarryTheirStatusesAndTheirWording)
{
    const DeviceFrame good = ReplyFrame(1, "TPOS", 0);
    DeviceFrame badChecksum = good;
    badChecksum[12] ^= 0x01;
    const struct
    {
        const char *what;
        std::vector<std::uint8_t> reply; // what the unit sends back to each request
        bool writeFails;
        LinkStatus sendStatus, receiveStatus;
        int bytes;
        // A failed write also ends with 0 bytes received, but NoReply() is false for it, so the
        // text blames the port and not the unit.
        bool noReply, wrongAddress;
        const char *text;
    } cases[] = {
        {"silent unit", {}, false, 0, 0x2000000 | 0x4000, 0, true, false, "no reply to TPOS"},
        {"unit at another address", Bytes(ReplyFrame(2, "TPOS", 0)), false, 0, 0, 14, false, true,
         "the reply to TPOS came from address 2"},
        {"damaged frame", Bytes(badChecksum), false, 0, 0x10000000 | 0x4000, 14, false, false,
         "reply to TPOS with a wrong checksum"},
        {"cut-off frame",
         {good.begin(), good.begin() + 5},
         false,
         0,
         0x2000000 | 0x4000,
         5,
         false,
         false,
         "incomplete reply to TPOS (5 of 14 bytes)"},
        {"write fails",
         {},
         true,
         0x1000000 | 0x2000000 | 0x8000,
         0,
         0,
         false,
         false,
         "cannot write the TPOS request to the port"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeLinkFixtureState link;
        ASSERT_EQ(link.OpenFakePort(), 0u);
        const std::vector<std::uint8_t> reply = c.reply;
        link.driver.respond = [reply](const DeviceFrame &) { return reply; };
        link.driver.fail.write = c.writeFails;
        // With -1 the fake reports the true count. The 0 adds the short-write flag 0x2000000 to
        // the 0x1000000 of the failed write.
        link.driver.reportedWriteCount = c.writeFails ? 0 : -1;

        const ExchangeResult exchange =
            link.device.ExecuteCommand(1, MakeCommand("TPOS"), ValueToData(0));
        EXPECT_FALSE(exchange.accepted);
        EXPECT_EQ(exchange.sendStatus, c.sendStatus);
        EXPECT_EQ(exchange.receiveStatus, c.receiveStatus);
        EXPECT_EQ(exchange.bytesReceived, c.bytes);
        EXPECT_EQ(exchange.NoReply(), c.noReply);
        EXPECT_EQ(exchange.wrongAddress, c.wrongAddress);
        // -1 stands for no time measured, as no reply was accepted.
        EXPECT_EQ(exchange.responseMs, -1);
        EXPECT_EQ(FrameHex(exchange.request), "7C 01 54 50 4F 53 00 00 00 00 00 01 C3 04");
        // Refused, damaged and cut-off replies are all kept, as far as their bytes arrived.
        for (int i = 0; i < c.bytes; ++i)
            EXPECT_EQ(exchange.reply[i], c.reply[i]);
        EXPECT_EQ(ExchangeFailureText(exchange, QStringLiteral("TPOS")), QString(c.text));
    }
}

} // namespace
