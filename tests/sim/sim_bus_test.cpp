// Several virtual units on one line: each answers only its own address, with its own
// parameters, position, stream and faults.
#include "tests/sim/raw_line.h"

#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

DeviceFrame ReplyTo(const DeviceFrame &request, const FrameData &data)
{
    return BuildFrame(request[FrameByte::Address], CommandOf(request), data, FrameByte::ReplyAck);
}

std::string Answer(RawLine &line, const DeviceFrame &request)
{
    const auto reply = line.Transact(request);
    return reply ? FrameHex(*reply) : std::string("no reply");
}

// The reply an intact unit gives to a read of an 8-bit value or to a set (its echo).
std::string Byte(std::uint8_t address, const char *read, std::uint8_t value)
{
    return FrameHex(ReplyTo(Request(address, read), {0, 0, 0, value}));
}
std::string Echo(const DeviceFrame &set)
{
    return FrameHex(ReplyTo(set, FrameDataOf(set)));
}

TEST(SimBus, EachUnitAnswersOnlyItsAddressWithItsOwnTypeAndVersion)
{
    // Mnemonic in any case or the code; the version as the program shows it, or --hw/--sw.
    SimOnLine bus({"--unit", "0:E_SSI", "--unit", "8:m_sens:H2-S7", "--unit", "17:4:H-1-S200"});
    ASSERT_TRUE(bus.Ready());

    // Each moves on its own: read at one instant, two units are far apart (checked twice, so
    // a moment where their curves happen to cross cannot pass for the same motion).
    bool apart = false;
    for (int round = 0; round < 2 && !apart; ++round) {
        const auto at0 = bus.line.Transact(Request(0, "TPOS"));
        const auto at8 = bus.line.Transact(Request(8, "TPOS"));
        ASSERT_TRUE(at0 && at8);
        apart = std::abs(DataToValue(FrameDataOf(*at0)) - DataToValue(FrameDataOf(*at8))) > 100;
        bus.line.Read(1, 300);
    }
    EXPECT_TRUE(apart);

    struct Unit
    {
        std::uint8_t address;
        std::uint8_t type;
        FrameData version;
    };
    const Unit units[] = {{0, 6, {0, 0, 1, 5}}, {8, 0, {0, 0, 2, 7}}, {17, 4, {0, 0, 0xFF, 200}}};
    for (const Unit &unit : units) {
        SCOPED_TRACE(int(unit.address));
        EXPECT_EQ(Answer(bus.line, Request(unit.address, "TDEV")),
                  Byte(unit.address, "TDEV", unit.type));
        EXPECT_EQ(Answer(bus.line, Request(unit.address, "TADR")),
                  Byte(unit.address, "TADR", unit.address));
        EXPECT_EQ(Answer(bus.line, Request(unit.address, "TVER")),
                  FrameHex(ReplyTo(Request(unit.address, "TVER"), unit.version)));
    }

    // Addresses without a unit stay silent: the next bytes on the line are unit 8's reply.
    ASSERT_TRUE(bus.line.Send(Request(1, "TVER")));
    ASSERT_TRUE(bus.line.Send(Request(31, "TDEV")));
    ASSERT_TRUE(bus.line.Send(Request(9, "TVER")));
    EXPECT_EQ(Answer(bus.line, Request(8, "TDEV")), Byte(8, "TDEV", 0));
    ASSERT_TRUE(Settle(bus.sim));
    EXPECT_EQ(bus.sim.Received().size(), 4u + 9u + 4u);
    EXPECT_EQ(bus.sim.Sent().size(), 4u + 9u + 1u);
}

TEST(SimBus, ParametersPositionsAndStreamsBelongToTheirUnit)
{
    SimOnLine bus({"--still", "--unit", "0:E_Incr", "--param", "UNI=2", "--param", "5:POS=100",
                   "--unit", "5:E_SSI", "--unit", "17:M_Incr"});
    ASSERT_TRUE(bus.Ready());
    for (std::uint8_t address : {0, 5, 17})
        EXPECT_EQ(Answer(bus.line, Request(address, "TUNI")), Byte(address, "TUNI", 2));
    EXPECT_EQ(Answer(bus.line, Request(5, "TPOS")),
              FrameHex(ReplyTo(Request(5, "TPOS"), ValueToData(100))));
    EXPECT_EQ(Answer(bus.line, Request(0, "TPOS")),
              FrameHex(ReplyTo(Request(0, "TPOS"), ValueToData(0))));

    const DeviceFrame set = Request(5, "RPPR", 2048);
    EXPECT_EQ(Answer(bus.line, set), Echo(set));
    EXPECT_EQ(Answer(bus.line, Request(5, "TPPR")),
              FrameHex(ReplyTo(Request(5, "TPPR"), ValueToData(2048))));
    EXPECT_EQ(Answer(bus.line, Request(0, "TPPR")),
              FrameHex(ReplyTo(Request(0, "TPPR"), ValueToData(4096))));

    ASSERT_TRUE(bus.sim.Control("unit 17 param UNI=1"));
    EXPECT_EQ(Answer(bus.line, Request(17, "TUNI")), Byte(17, "TUNI", 1));
    EXPECT_EQ(Answer(bus.line, Request(0, "TUNI")), Byte(0, "TUNI", 2));

    // Unit 17 streams while unit 0 answers: everything but unit 0's reply is 17's position.
    ASSERT_TRUE(bus.line.Transact(Request(17, "STAR", 20)));
    ASSERT_TRUE(bus.line.Read(FrameLength * 3).size() == FrameLength * 3u);
    ASSERT_TRUE(bus.line.Send(Request(0, "TVER")));
    const DeviceFrame position =
        BuildFrame(17, CommandCode{'\0', 'P', 'O', 'S'}, ValueToData(0), FrameByte::ReplyAck);
    std::optional<DeviceFrame> frame;
    int streamed = 0;
    while ((frame = bus.line.ReadFrame()) && CommandOf(*frame) != MakeCommand("TVER")) {
        EXPECT_EQ(FrameHex(*frame), FrameHex(position));
        ASSERT_LT(++streamed, 50);
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(FrameHex(*frame), FrameHex(ReplyTo(Request(0, "TVER"), {0, 0, 1, 5})));
    // A stop to another unit does not end 17's stream.
    ASSERT_TRUE(bus.line.Send(Request(0, "STOP")));
    EXPECT_EQ(bus.line.Read(FrameLength * 4, 400).size(), FrameLength * 4u);
}

TEST(SimBus, AddressSetMovesThatUnitAlone)
{
    SimOnLine bus({"--unit", "0:E_Incr", "--unit", "5:E_SSI"});
    ASSERT_TRUE(bus.Ready());
    const DeviceFrame move = Request(5, "RADR", {0, 0, 0, 9});
    EXPECT_EQ(Answer(bus.line, move), Echo(move)); // still from 5
    ASSERT_TRUE(bus.line.Send(Request(5, "TDEV")));
    EXPECT_EQ(Answer(bus.line, Request(9, "TDEV")), Byte(9, "TDEV", 6));
    EXPECT_EQ(Answer(bus.line, Request(0, "TDEV")), Byte(0, "TDEV", 4));
    // Control lines name a unit by the address it answers at now.
    EXPECT_TRUE(bus.sim.Control("unit 9 param UNI=3"));
    EXPECT_FALSE(bus.sim.Control("unit 5 param UNI=3"));
    EXPECT_EQ(Answer(bus.line, Request(9, "TUNI")), Byte(9, "TUNI", 3));
}

TEST(SimBus, FaultsStayWithTheirUnit)
{
    // A fault may name its unit before the unit is given.
    SimOnLine bus({"--unit", "0:E_Incr", "--unit", "5:E_SSI", "--fault", "5:silent", "--fault",
                   "17:bad-echo=RDIR", "--unit", "17:E_1Vpp"});
    ASSERT_TRUE(bus.Ready());
    const std::string tver0 = FrameHex(ReplyTo(Request(0, "TVER"), {0, 0, 1, 5}));
    const std::string tver17 = FrameHex(ReplyTo(Request(17, "TVER"), {0, 0, 1, 5}));

    ASSERT_TRUE(bus.line.Send(Request(5, "TVER")));
    EXPECT_EQ(Answer(bus.line, Request(0, "TVER")), tver0) << "unit 5 said nothing";

    // Unit 17 spoils the echo of RDIR only; its other sets and unit 0's RDIR are intact.
    const DeviceFrame direction17 = Request(17, "RDIR", 1);
    const auto spoiled = bus.line.Transact(direction17);
    ASSERT_TRUE(spoiled);
    EXPECT_EQ(CommandOf(*spoiled), MakeCommand("RDIR"));
    EXPECT_NE(FrameDataOf(*spoiled), FrameDataOf(direction17));
    const DeviceFrame decimals17 = Request(17, "RDEC", 2);
    EXPECT_EQ(Answer(bus.line, decimals17), Echo(decimals17));
    const DeviceFrame direction0 = Request(0, "RDIR", 1);
    EXPECT_EQ(Answer(bus.line, direction0), Echo(direction0));

    // Control lines: one unit, no unit there, a move of every unit at once, then all clear.
    ASSERT_TRUE(bus.sim.Control("unit 0 fault silent"));
    ASSERT_TRUE(bus.line.Send(Request(0, "TVER")));
    EXPECT_EQ(Answer(bus.line, Request(17, "TVER")), tver17);
    EXPECT_FALSE(bus.sim.Control("unit 9 fault silent"));
    EXPECT_FALSE(bus.sim.Control("param ADR=3"));
    ASSERT_TRUE(bus.sim.Control("clear-faults"));
    EXPECT_EQ(Answer(bus.line, Request(0, "TVER")), tver0);
    EXPECT_EQ(Answer(bus.line, Request(5, "TVER")),
              FrameHex(ReplyTo(Request(5, "TVER"), {0, 0, 1, 5})));
    EXPECT_EQ(Answer(bus.line, direction17), Echo(direction17));
}

TEST(SimBus, CommandLinesThatNameNoUnitOrMixTheFormsAreRefused)
{
    const QStringList refused[] = {
        {"--unit", "5:E_SSI", "--unit", "5:E_Incr"},                    // two units at one address
        {"--unit", "5:E_SSI", "--address", "5"},                        // single and several
        {"--unit", "5:E_SSI", "--param", "9:UNI=1"},                    // no unit 9
        {"--unit", "5:E_SSI", "--fault", "9:silent"},                   // no unit 9
        {"--unit", "5:E_SSI", "--unit", "6:M_SSI", "--param", "ADR=3"}, // all to one address
        {"--unit", "5"},                                                // no type
        {"--unit", "5:E_XYZ"},                                          // no such type
        {"--unit", "5:7"},                                              // type codes end at 6
        {"--unit", "256:E_SSI"},                                        // not an address
        {"--unit", "5:E_SSI:1-5"},                                      // version without H and S
        {"--fault", "chaos=-1"},                                        // seeds are not negative
        {"--unit", "5:E_SSI", "--reply-delay", "9:40"},                 // no unit 9
        {"--reply-delay", "-5"},                                        // no reply before asked
        {"--reply-delay", "60001"},                                     // beyond any budget
        {"--reply-delay", "fast"},                                      // not milliseconds
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess sim;
        sim.start(QStringLiteral(PX550_SIM_PATH), arguments);
        ASSERT_TRUE(sim.waitForFinished(3000));
        EXPECT_EQ(sim.exitCode(), 2);
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no port was offered";
    }
}

} // namespace

namespace {

TEST(SimBus, ASlowUnitRepliesAfterItsDelayAndAPromptOneAskedMeanwhileAnswersFirst)
{
    SimOnLine bus(
        {"--pace", "--unit", "12:E_SSI", "--unit", "5:M_Sens", "--reply-delay", "12:300"});
    ASSERT_TRUE(bus.Ready());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(bus.line.Send(Request(12, "TDEV")));
    ASSERT_TRUE(bus.line.Send(Request(5, "TDEV")));
    const auto first = bus.line.ReadFrame();
    const auto second = bus.line.ReadFrame();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(FrameHex(*first), Byte(5, "TDEV", 0));
    EXPECT_EQ(FrameHex(*second), Byte(12, "TDEV", 6));
    // 300 ms, on top of two frames' wire time each way.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300 + 29));

    // A control line sets it back; the other unit keeps its own.
    ASSERT_TRUE(bus.sim.Control("unit 12 reply-delay 0"));
    ASSERT_TRUE(bus.sim.Control("unit 5 reply-delay 200"));
    ASSERT_TRUE(bus.line.Send(Request(5, "TDEV")));
    ASSERT_TRUE(bus.line.Send(Request(12, "TDEV")));
    const auto prompt = bus.line.ReadFrame();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(FrameHex(*prompt), Byte(12, "TDEV", 6));
    const auto slow = bus.line.ReadFrame();
    ASSERT_TRUE(slow);
    EXPECT_EQ(FrameHex(*slow), Byte(5, "TDEV", 0));
    EXPECT_FALSE(bus.sim.Control("reply-delay -1"));
    EXPECT_FALSE(bus.sim.Control("reply-delay soon"));
}

TEST(SimBus, AOneUnitLineTakesAPlainDelay)
{
    SimOnLine unit({"--reply-delay", "150"});
    ASSERT_TRUE(unit.Ready());
    const auto start = std::chrono::steady_clock::now();
    const auto reply = unit.line.Transact(Request(0, "TADR"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), Byte(0, "TADR", 0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

} // namespace
