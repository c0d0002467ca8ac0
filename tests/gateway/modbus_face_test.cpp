// The Modbus TCP face: its register map against hand-computed blocks, and the face itself on
// 127.0.0.1 read by an independent client (python3-pymodbus) while it keeps serving.
#include "gateway/config/listener.h"
#include "gateway/faces/modbus_face.h"
#include "gateway/faces/modbus_registers.h"
#include "params/device_parameters.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

const QDateTime ReadTime = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0), Qt::UTC);

UnitDisplay Display(std::int32_t type, std::int32_t unit, std::int32_t decimals,
                    std::int32_t modulo360 = 0, std::int32_t resolutionUm = 1)
{
    UnitDisplay display;
    display.type = type;
    display.unit = unit;
    display.decimals = decimals;
    display.modulo360 = modulo360;
    display.resolutionUm = resolutionUm;
    return display;
}

UnitReading Answered(int line, std::uint8_t address, std::int64_t count, UnitDisplay display,
                     int responseMs = 20, QDateTime readAt = ReadTime)
{
    UnitReading reading;
    reading.line = line;
    reading.address = address;
    reading.answered = true;
    reading.online = true;
    reading.hasPosition = true;
    reading.count = count;
    reading.display = display;
    reading.readAt = readAt;
    reading.responseMs = responseMs;
    return reading;
}

UnitReading Unanswered(UnitReading last)
{
    last.answered = false;
    last.online = false;
    last.responseMs = -1;
    return last;
}

TEST(ModbusRegistersTest, CountHighWordFirstAndTheValueAsTheDisplayShowsIt)
{
    struct Case
    {
        const char *what;
        UnitDisplay display;
        std::int64_t count;
        std::uint16_t countHigh, countLow;
        std::uint16_t valueHigh, valueLow, decimals, unit;
    };
    // Hand-computed: the count in two's complement split into words; the value is the shown
    // number without its point (12.34 mm -> 1234, 2 decimals).
    const Case cases[] = {
        {"mm, 2 decimals", Display(E_SSI, 0, 2), 1234, 0x0000, 0x04D2, 0x0000, 0x04D2, 2, 1},
        {"small negative", Display(E_SSI, 0, 2), -5, 0xFFFF, 0xFFFB, 0xFFFF, 0xFFFB, 2, 1},
        {"above one word", Display(E_SSI, 0, 0), 65536, 0x0001, 0x0000, 0x0001, 0x0000, 0, 1},
        {"-123456", Display(M_SSI, 0, 0, 0, 1), -123456, 0xFFFE, 0x1DC0, 0xFFFE, 0x1DC0, 3, 1},
        // 12345 um at 10 um resolution shows 12.35 mm: the display's rounding, not ours
        {"um rounded", Display(M_Sens, 0, 0, 0, 10), 12345, 0x0000, 0x3039, 0x0000, 0x04D3, 2, 1},
        // 2540 hundredths of a mm = 1.000 in
        {"inches", Display(E_SSI, 1, 2), 2540, 0x0000, 0x09EC, 0x0000, 0x03E8, 3, 2},
        {"inch fraction as decimal inches", Display(E_SSI, 2, 2), 2540, 0x0000, 0x09EC, 0x0000,
         0x03E8, 3, 2},
        // 3605 tenths of a degree fold to 0.5 deg; -1 to 359.9 deg
        {"degrees", Display(E_Incr, 0, 1, 1), 3605, 0x0000, 0x0E15, 0x0000, 0x0005, 1, 3},
        {"degrees below zero", Display(E_Incr, 0, 1, 1), -1, 0xFFFF, 0xFFFF, 0x0000, 0x0E0F, 1, 3},
        // past the display's limits: the count stands, the display shows no number
        {"overflow text", Display(E_SSI, 0, 2), 100000000, 0x05F5, 0xE100, 0, 0, 0, 0},
        {"INT32 max", Display(E_SSI, 0, 0), 2147483647, 0x7FFF, 0xFFFF, 0, 0, 0, 0},
        {"INT32 min", Display(E_SSI, 0, 0), -2147483647 - 1, 0x8000, 0x0000, 0, 0, 0, 0},
        {"beyond 32 bits saturates", Display(E_SSI, 0, 0), 3000000000, 0x7FFF, 0xFFFF, 0, 0, 0, 0},
        {"type unknown", Display(-1, 0, 2), 1234, 0x0000, 0x04D2, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ModbusUnitState state;
        AddReading(state, Answered(0, 5, c.count, c.display));
        const ModbusRegisterBlock block = ModbusRegistersOf(state, ReadTime);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(block[0], c.countHigh);
        EXPECT_EQ(block[1], c.countLow);
        EXPECT_EQ(block[2], 1);
        EXPECT_EQ(block[3], 1);
        EXPECT_EQ(block[4], c.valueHigh);
        EXPECT_EQ(block[5], c.valueLow);
        EXPECT_EQ(block[6], c.decimals);
        EXPECT_EQ(block[7], c.unit);
        EXPECT_EQ(block[14], static_cast<std::uint16_t>(c.display.type));
        EXPECT_EQ(block[15], 0);
    }
}

TEST(ModbusRegistersTest, AvailabilityAgeResponseTimeAndPollCounters)
{
    ModbusUnitState state;
    const ModbusRegisterBlock never = ModbusRegistersOf(state, ReadTime);
    const ModbusRegisterBlock neverPolled = {0,      0,      0, 0, 0, 0, 0,      0,
                                             0xFFFF, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 0};
    EXPECT_EQ(never, neverPolled);

    // Asked but never answered: offline, no count, a failed poll.
    UnitReading silent;
    silent.address = 3;
    AddReading(state, silent);
    const ModbusRegisterBlock silentBlock = {0,      0,      0, 0, 0, 0, 0,      0,
                                             0xFFFF, 0xFFFF, 0, 1, 0, 1, 0xFFFF, 0};
    EXPECT_EQ(ModbusRegistersOf(state, ReadTime), silentBlock);

    const UnitReading answered = Answered(0, 3, 1234, Display(E_SSI, 0, 2), 23);
    AddReading(state, answered);
    AddReading(state, Unanswered(answered));
    // Offline now, its last count kept with its age; the response time is the last answered.
    const struct
    {
        qint64 secondsLater;
        std::uint16_t age;
    } ages[] = {{0, 0}, {7, 7}, {65535, 65535}, {70000, 65535}, {-3, 0}};
    for (const auto &a : ages) {
        const ModbusRegisterBlock block =
            ModbusRegistersOf(state, ReadTime.addMSecs(a.secondsLater * 1000 + 900));
        EXPECT_EQ(block[AgeRegister], a.age) << a.secondsLater;
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[1], 1234);
        EXPECT_EQ(block[AvailabilityRegister], 0);
        EXPECT_EQ(block[PositionReadRegister], 1);
        EXPECT_EQ(block[ResponseTimeRegister], 23);
        EXPECT_EQ(block[FailedPollsHighRegister], 0);
        EXPECT_EQ(block[FailedPollsLowRegister], 2);
        EXPECT_EQ(block[PollsHighRegister], 0);
        EXPECT_EQ(block[PollsLowRegister], 3);
    }

    state.polls = 70000; // 0x0001'1170
    state.failedPolls = 0xFFFFFFFF;
    const ModbusRegisterBlock counted = ModbusRegistersOf(state, ReadTime);
    EXPECT_EQ(counted[PollsHighRegister], 0x0001);
    EXPECT_EQ(counted[PollsLowRegister], 0x1170);
    EXPECT_EQ(counted[FailedPollsHighRegister], 0xFFFF);
    EXPECT_EQ(counted[FailedPollsLowRegister], 0xFFFF);
}

TEST(ModbusFaceTest, LoopbackHosts)
{
    const struct
    {
        const char *host;
        bool loopback;
    } hosts[] = {{"127.0.0.1", true}, {"127.1.2.3", true},    {"::1", true},
                 {"[::1]", true},     {"localhost", true},    {"0.0.0.0", false},
                 {"::", false},       {"192.168.1.5", false}, {"plant-gw", false}};
    for (const auto &h : hosts)
        EXPECT_EQ(IsLoopback(h.host), h.loopback) << h.host;
}

TEST(ModbusFaceTest, RefusesToListenWithAReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));

    ModbusFace face;
    QString error;
    EXPECT_FALSE(face.Listen("127.0.0.1", taken.serverPort(), &error));
    EXPECT_TRUE(error.contains("in use")) << error.toStdString();
    EXPECT_EQ(face.Port(), 0);

    EXPECT_FALSE(face.Listen("plant-gw", 0, &error));
    EXPECT_TRUE(error.contains("not an IP address")) << error.toStdString();

    EXPECT_TRUE(face.Listen("127.0.0.1", 0, &error)) << error.toStdString();
    EXPECT_NE(face.Port(), 0);
}

// Runs the independent client against the face while the event loop keeps the face serving.
QJsonArray RunClient(quint16 port, const QJsonArray &requests)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer stuck; // only against a hung client; a healthy run takes well under a second
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, &loop, &QEventLoop::quit);
    stuck.start(60000);
    client.start(SYSTEM_PYTHON3,
                 {MODBUS_CLIENT_SCRIPT, QString::number(port),
                  QString::fromUtf8(QJsonDocument(requests).toJson(QJsonDocument::Compact))});
    loop.exec();
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
        ADD_FAILURE() << "the Modbus client did not finish";
        return {};
    }
    const QByteArray out = client.readAllStandardOutput();
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QJsonArray results = QJsonDocument::fromJson(out).array();
    EXPECT_EQ(results.size(), requests.size()) << out.toStdString();
    return results;
}

QJsonArray Request(const char *kind, int unit, int address, const QJsonValue &argument)
{
    return {kind, unit, address, argument};
}

std::vector<int> Registers(const QJsonValue &result)
{
    std::vector<int> registers;
    for (const QJsonValue &r : result.toObject().value("registers").toArray())
        registers.push_back(r.toInt());
    EXPECT_FALSE(result.toObject().contains("error") || result.toObject().contains("exception"))
        << QJsonDocument(result.toObject()).toJson().toStdString();
    return registers;
}

int ExceptionCode(const QJsonValue &result)
{
    return result.toObject().value("exception").toInt(-1);
}

class ModbusFaceClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(face.Listen("127.0.0.1", 0, &error)) << error.toStdString();
        face.SetLineCount(2);
    }

    ModbusFace face;
};

TEST_F(ModbusFaceClientTest, EachLineAnswersItsOwnBlocksUnderItsUnitId)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Line 1 (unit id 1): address 5 online, address 31 at the top of the map, offline now.
    face.Update(Answered(0, 5, -123456, Display(E_SSI, 0, 2), 17, now.addSecs(-100)));
    const UnitReading top = Answered(0, 31, 2147483647, Display(E_SSI, 0, 0), 9, now);
    face.Update(top);
    face.Update(Unanswered(top));
    // Line 2 (unit id 2): the same bus address holds another unit.
    face.Update(Answered(1, 5, 42, Display(E_Incr, 0, 1, 1), 30, now));

    const QJsonArray results =
        RunClient(face.Port(), {Request("read", 1, 80, 16), Request("read", 1, 496, 14),
                                Request("read", 2, 80, 8), Request("read", 1, 96, 125),
                                Request("read", 3, 80, 2), Request("read", 1, 510, 3),
                                Request("read", 1, 0, 126)});
    ASSERT_EQ(results.size(), 7);

    // -123456 = 0xFFFE'1DC0; shown as -1234.56 mm; 100 s old at least, answered in 17 ms.
    const std::vector<int> five = Registers(results[0]);
    ASSERT_EQ(five.size(), 16u);
    EXPECT_EQ(std::vector<int>(five.begin(), five.begin() + 8),
              (std::vector<int>{0xFFFE, 0x1DC0, 1, 1, 0xFFFE, 0x1DC0, 2, 1}));
    EXPECT_GE(five[8], 100); // counted from the reading's time when the request came
    EXPECT_LT(five[8], 700);
    EXPECT_EQ(std::vector<int>(five.begin() + 9, five.end()),
              (std::vector<int>{17, 0, 0, 0, 1, E_SSI, 0}));

    // INT32 max, offline after one failed poll of two; its last answer took 9 ms.
    std::vector<int> top31 = Registers(results[1]);
    ASSERT_EQ(top31.size(), 14u);
    EXPECT_LT(top31[8], 600); // read just now
    top31[8] = 0;
    EXPECT_EQ(top31, (std::vector<int>{0x7FFF, 0xFFFF, 0, 1, 0, 0, 0, 0, 0, 9, 0, 1, 0, 2}));

    // 42 tenths of a degree on line 2.
    const std::vector<int> lineTwo = Registers(results[2]);
    EXPECT_EQ(lineTwo, (std::vector<int>{0, 42, 1, 1, 0, 42, 1, 3}));

    // Across the blocks of addresses 6..13, none polled: zero, ages and types unknown.
    const std::vector<int> firstBlocks = Registers(results[3]);
    ASSERT_EQ(firstBlocks.size(), 125u);
    for (int i = 0; i < 125; ++i) {
        const int offset = i % 16;
        const bool unknown = offset == 8 || offset == 9 || offset == 14;
        EXPECT_EQ(firstBlocks[static_cast<std::size_t>(i)], unknown ? 0xFFFF : 0) << i;
    }

    EXPECT_EQ(ExceptionCode(results[4]), 0x0B); // no third line
    EXPECT_EQ(ExceptionCode(results[5]), 0x02); // past register 511
    EXPECT_EQ(ExceptionCode(results[6]), 0x03); // more than a read may carry

    EXPECT_EQ(face.RequestsServed(), 7u);
    EXPECT_EQ(face.ExceptionsSent(), 3u);
}

TEST_F(ModbusFaceClientTest, WritesAndOtherReadsAreIllegalFunctions)
{
    face.Update(Answered(0, 0, 1234, Display(E_SSI, 0, 2)));
    const QJsonArray results = RunClient(
        face.Port(), {Request("write", 1, 0, 7), Request("write_many", 1, 0, QJsonArray{7, 8}),
                      Request("write_coil", 1, 0, true), Request("read_holding", 1, 0, 2),
                      Request("read", 1, 0, 2)});
    ASSERT_EQ(results.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ExceptionCode(results[i]), 0x01) << i;
    EXPECT_EQ(Registers(results[4]), (std::vector<int>{0, 1234})); // nothing was written
}

TEST_F(ModbusFaceClientTest, AForgottenLineReadsAsNeverPolled)
{
    face.Update(Answered(1, 2, 77, Display(E_SSI, 0, 0)));
    face.Update(Answered(0, 2, 55, Display(E_SSI, 0, 0)));
    face.Forget(1);
    const QJsonArray results =
        RunClient(face.Port(), {Request("read", 2, 32, 16), Request("read", 1, 32, 2)});
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(Registers(results[0]),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 0}));
    EXPECT_EQ(Registers(results[1]), (std::vector<int>{0, 55}));
}

// Writes `bytes` and waits until `count` bytes came back (or the socket is closed).
QByteArray Exchange(QTcpSocket &socket, const QByteArray &bytes, int count)
{
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        received += socket.readAll();
        if (received.size() >= count)
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer stuck; // only against a face that never answers
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, &loop, &QEventLoop::quit);
    stuck.start(30000);
    socket.write(bytes);
    socket.flush(); // on its way before whatever the test sends next
    if (count > 0)
        loop.exec();
    QObject::disconnect(&socket, nullptr, &loop, nullptr);
    return received;
}

// The framing pymodbus never shows: a request split across writes, and two in one write, each
// answered whole and in order. Bytes computed by hand from the Modbus TCP header layout.
TEST_F(ModbusFaceClientTest, SplitAndBackToBackRequestsAreAnsweredInOrder)
{
    face.Update(Answered(0, 1, 0x01020304, Display(E_SSI, 0, 0)));
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, face.Port());
    ASSERT_TRUE(first.waitForConnected(10000));
    second.connectToHost(QHostAddress::LocalHost, face.Port());
    ASSERT_TRUE(second.waitForConnected(10000));

    // Transaction 0x0A0B, unit 1: read 2 input registers at 16 (address 1's count).
    const QByteArray read = QByteArray::fromHex("0a0b00000006010400100002");
    const QByteArray readAnswer = QByteArray::fromHex("0a0b0000000701040401020304");
    // Transaction 0x0A0C, unit 1: function 06, a write, answered 0x86 exception 01.
    const QByteArray write = QByteArray::fromHex("0a0c00000006010600000007");
    const QByteArray writeAnswer = QByteArray::fromHex("0a0c00000003018601");

    // The header and part of the PDU; the second connection's answer shows the face has read
    // what came before it, and kept it.
    EXPECT_TRUE(Exchange(first, read.left(9), 0).isEmpty());
    EXPECT_EQ(Exchange(second, read, readAnswer.size()).toHex(), readAnswer.toHex());
    EXPECT_EQ(Exchange(first, read.mid(9) + write, readAnswer.size() + writeAnswer.size()).toHex(),
              (readAnswer + writeAnswer).toHex());

    // Not Modbus (protocol 1): the face hangs up rather than guess where the next request starts.
    Exchange(second, QByteArray::fromHex("0a0d00010006010400100002"), 1);
    EXPECT_NE(second.state(), QAbstractSocket::ConnectedState);
}

// Thousands of requests in one go, far more answers than the face queues at once: it holds
// back and goes on as they are sent, every one answered, in order.
TEST_F(ModbusFaceClientTest, AClientThatSendsFasterThanItReadsGetsEveryAnswer)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, face.Port());
    ASSERT_TRUE(socket.waitForConnected(10000));
    constexpr int Requests = 3000;
    constexpr int AnswerSize = 7 + 2 + 2 * 125; // header, function and byte count, registers
    QByteArray requests;
    for (int transaction = 0; transaction < Requests; ++transaction) {
        // read 125 input registers from 0, unit 1
        requests += static_cast<char>(transaction >> 8);
        requests += static_cast<char>(transaction & 0xFF);
        requests += QByteArray::fromHex("0000000601040000007d");
    }
    const QByteArray answers = Exchange(socket, requests, Requests * AnswerSize);
    ASSERT_EQ(answers.size(), Requests * AnswerSize);
    for (int transaction = 0; transaction < Requests; ++transaction) {
        const QByteArray answer = answers.mid(transaction * AnswerSize, 9);
        ASSERT_EQ(answer.toHex(),
                  QByteArray::fromHex(QByteArray::number(transaction, 16).rightJustified(4, '0') +
                                      "000000fd0104fa")
                      .toHex())
            << transaction;
    }
}

} // namespace
