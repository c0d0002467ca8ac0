#include "service/device_connection.h"
#include "service/stream_recorder.h"
#include "tests/support/fake_serial_driver.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <map>

namespace {

// A unit at address 3: an E_Incr that answers its reads and echoes STAR and STOP.
FakeSerialDriver::Responder EIncrUnit()
{
    const std::map<std::string, std::int32_t> values = {{"TDEV", 4}};
    return [values, echo = EchoResponder()](const DeviceFrame &request) {
        const std::string command(request.begin() + FrameByte::Command,
                                  request.begin() + FrameByte::Ack);
        if (command[0] != 'T')
            return echo(request); // STAR, STOP
        const auto value = values.find(command);
        return Bytes(ReplyFrame(3, command, value == values.end() ? 0 : value->second));
    };
}

DeviceFrame PositionFrame(std::int32_t count)
{
    return BuildFrame(3, CommandCode{'\0', 'P', 'O', 'S'}, ValueToData(count), FrameByte::ReplyAck);
}

// Rows as they are written; after `failPortAfter` writes the port fails.
class RowSink : public QBuffer
{
public:
    RowSink(FakeSerialDriver &driver, int failPortAfter)
        : driver_(driver)
        , failPortAfter_(failPortAfter)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (++writes_ == failPortAfter_)
            driver_.fail.read = true;
        return QBuffer::writeData(data, size);
    }

private:
    FakeSerialDriver &driver_;
    int failPortAfter_;
    int writes_ = 0;
};

TEST(StreamRecorderTest, ASilentUnitOrALostPortEndsTheRecordingWithItsRows)
{
    const struct
    {
        const char *name;
        bool portFails;
    } cases[] = {{"the unit falls silent", false}, {"the port fails", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSerialDriver driver;
        DeviceConnection connection(driver);
        connection.Link.SelectPort("fake");
        ASSERT_EQ(connection.Link.OpenPort(), 0u);
        // Three frames, a cycle of 100 ms apart, once the stream has started; then nothing.
        std::int64_t lastFrameMs = 0;
        driver.respond = [respond = EIncrUnit(), &driver, &lastFrameMs](const DeviceFrame &r) {
            if (r[FrameByte::Command] == 'S' && r[FrameByte::Command + 1] == 'T' &&
                r[FrameByte::Command + 2] == 'A')
                for (int i = 1; i <= 3; ++i)
                    driver.DeliverFrame(PositionFrame(100 * i), lastFrameMs = driver.now + 100 * i);
            return respond(r);
        };
        RowSink rows(driver, c.portFails ? 4 : 0); // the header, then three rows
        StreamOptions options;
        options.cycleMs = 100;
        UnitFailure failure;
        const auto result = RecordStream(connection, 3, options, rows, &failure);
        ASSERT_TRUE(result.has_value()) << failure.message.toStdString();
        EXPECT_EQ(result->rows, 3);
        EXPECT_EQ(result->lineLost, c.portFails);
        EXPECT_EQ(result->unitSilent, !c.portFails);
        const QList<QByteArray> lines = rows.data().split('\n');
        ASSERT_EQ(lines.size(), 5); // the header, three rows, nothing after the last line end
        EXPECT_TRUE(lines[3].contains(",3,300,")) << lines[3].constData();
        const std::string lastCommand(driver.writtenFrames.back().begin() + FrameByte::Command,
                                      driver.writtenFrames.back().begin() + FrameByte::Ack);
        if (c.portFails) {
            EXPECT_EQ(lastCommand, "STAR") << "no STOP over a port that is gone";
        } else {
            EXPECT_EQ(lastCommand, "STOP");
            // Silent for three cycles, but never under two seconds.
            EXPECT_GE(driver.now - lastFrameMs, 2000);
        }
    }
}

} // namespace
