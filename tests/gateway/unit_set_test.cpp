// Sets that come over MQTT: the request refused whole where it is no set request, and run on a
// virtual unit through the production serial driver, checked on the wire (the unit's own log of
// the frames it read) and by reading the unit again.
#include "gateway/mqtt/unit_set.h"

#include "params/parameter_client.h"
#include "tests/support/qt_line.h"
#include "tests/support/sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Passed in where a result needs its time, so the timestamp is exact. The 250 ms shows that
// milliseconds are written out: "2024-05-02T09:14:03.250Z".
const QDateTime Now = QDateTime(QDate(2024, 5, 2), QTime(9, 14, 3, 250), Qt::UTC);

// Parses a result payload without stopping the test on bad JSON. A payload that is no object comes
// back as an empty one, so the checks that follow fail on the missing keys.
QJsonObject Json(const QByteArray &payload)
{
    EXPECT_FALSE(payload.contains('\n')) << "one line: " << payload.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.toStdString();
    return document.object();
}

// A code missing from "results" gives an empty object. That equals none of the expected entries,
// so a forgotten code fails the comparison instead of passing unseen.
QJsonObject ResultOf(const QJsonObject &result, const char *code)
{
    return result.value(QStringLiteral("results")).toObject().value(QLatin1String(code)).toObject();
}

// The letter in front tells the kind of frame: "RPPR" sets PPR, while "TPPR" in the fault options
// below is the read-back of the same parameter.
std::string CommandText(const DeviceFrame &frame)
{
    const CommandCode command = CommandOf(frame);
    return std::string(command.begin(), command.end());
}

TEST(UnitSetRequestTest, RefusesWhatIsNoSetRequestWithTheReason)
{
    // The reason is matched by substring, so the wording around it may change. "ppr" and "PPR" are
    // two distinct JSON keys that both survive the JSON parser; the request parser has to notice
    // that they mean one parameter.
    const struct
    {
        const char *payload;
        const char *reason; // a part of the reason
    } cases[] = {
        {"PPR=2048", "not a JSON object (illegal value"},
        {"", "not a JSON object"},
        {"[{\"PPR\": 2048}]", "not a JSON object"},
        {"2048", "not a JSON object"},
        {"{}", "nothing to set"},
        {"{\"XYZ\": 1}", "unknown parameter code \"XYZ\""},
        {"{\"PPR\": 2048, \"reset\": true}", "\"reset\" goes alone"},
        {"{\"reset\": false}", "\"reset\" takes true only"},
        {"{\"reset\": 1}", "\"reset\" takes true only"},
        {"{\"PPR\": true}", "\"PPR\": a number or a text, not true"},
        {"{\"DIR\": null}", "\"DIR\": a number or a text, not null"},
        {"{\"PPR\": [2048]}", "\"PPR\": a number or a text, not an array"},
        {"{\"DIR\": {\"value\": 1}}", "\"DIR\": a number or a text, not an object"},
        {"{\"ADR\": 3}", "the gateway polls the unit at its address and would lose it"},
        {"{\"adr\": 3, \"PPR\": 2048}", "would lose it"},
        {"{\"ppr\": 1000, \"PPR\": 2048}", "PPR is given twice"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        QString why;
        EXPECT_FALSE(ParseUnitSetRequest(c.payload, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }

    const QJsonObject refused = Json(RefusedSetResult(7, QStringLiteral("nothing to set"), Now));
    EXPECT_EQ(refused.value("time").toString(), "2024-05-02T09:14:03.250Z");
    EXPECT_EQ(refused.value("address").toInt(), 7);
    EXPECT_EQ(refused.value("ok"), QJsonValue(false));
    EXPECT_EQ(refused.value("error").toString(), "nothing to set");
    // A request refused whole carries no "results" at all, unlike one that ran and failed, which
    // still lists an entry for each code.
    EXPECT_FALSE(refused.contains("results"));
}

// The result's line on set/result, byte for byte: keys in the order the JSON writer sorts them,
// a list value's text beside its number, a refused code with its reason alone.
TEST(UnitSetResultTest, TheResultLineIsWrittenFromTheResult)
{
    UnitSetResult result;
    result.time = Now;
    result.address = 5;
    result.unitType = E_SSI;
    const ParameterInfo ppr = *ParameterOfCode(QStringLiteral("PPR"));
    const ParameterInfo dir = *ParameterOfCode(QStringLiteral("DIR"));
    result.codes = {{ppr, E_SSI, 1024, 2048, 2048, true, std::nullopt},
                    {dir, E_SSI, 0, 1, 1, true, std::nullopt},
                    {ParameterOfCode(QStringLiteral("DEC")), E_SSI, std::nullopt, std::nullopt,
                     std::nullopt, false, QStringLiteral("out of range 0..3")}};
    EXPECT_EQ(
        UnitSetResultJson(result).toStdString(),
        R"({"address":5,"ok":false,"results":{"DEC":{"error":"out of range 0..3","ok":false},)"
        R"("DIR":{"before":0,"beforeText":"Up","ok":true,"readBack":1,"readBackText":"Down",)"
        R"("sent":1,"sentText":"Down"},"PPR":{"before":1024,"ok":true,"readBack":2048,)"
        R"("sent":2048}},"time":"2024-05-02T09:14:03.250Z","type":"E_SSI"})");

    UnitSetResult reset;
    reset.time = Now;
    reset.address = 6;
    reset.codes = {{std::nullopt, -1, std::nullopt, std::nullopt, std::nullopt, false,
                    QStringLiteral("no reply to the position reset")}};
    reset.error = QStringLiteral("address 6: no reply to the position reset");
    EXPECT_EQ(UnitSetResultJson(reset).toStdString(),
              R"({"address":6,"error":"address 6: no reply to the position reset","ok":false,)"
              R"("results":{"reset":{"error":"no reply to the position reset","ok":false}},)"
              R"("time":"2024-05-02T09:14:03.250Z"})");
}

TEST(UnitSetRequestTest, TakesCodesInAnyCaseOrAResetAlone)
{
    QString why;
    const auto values = ParseUnitSetRequest(R"({"ppr": 2048, "Dir": "Down", "cod": 1})", &why);
    ASSERT_TRUE(values) << why.toStdString();
    EXPECT_FALSE(values->reset);
    ASSERT_EQ(values->values.size(), 3u);
    // Keyed by code, so the check does not depend on the order the parser returns. The codes come
    // out in upper case, but the values stay as given: "Down" is still a text here and becomes 1
    // only when the set runs.
    std::map<std::string, QJsonValue> codes;
    for (const auto &[info, value] : values->values)
        codes.emplace(info.code, value);
    EXPECT_EQ(codes, (std::map<std::string, QJsonValue>{
                         {"COD", 1}, {"DIR", QStringLiteral("Down")}, {"PPR", 2048}}));

    const auto reset = ParseUnitSetRequest(R"({"reset": true})", &why);
    ASSERT_TRUE(reset) << why.toStdString();
    EXPECT_TRUE(reset->reset);
    EXPECT_TRUE(reset->values.empty());
}

// A line with an absolute rotary encoder at address 5 that keeps its position still.
class UnitSetOnSim : public ::testing::Test
{
protected:
    // May be called again in one test, provided the port was closed first: the new simulator is
    // started before the assignment destroys the old one. A failed ASSERT in here leaves only this
    // helper, not the calling test.
    void Start(const QStringList &extra = {})
    {
        // The starting values differ from those the tests set (PPR 4096 against 2048, DIR 0
        // against 1), so a read-back of the new value proves that the set took effect.
        sim = std::make_unique<SimProcess>(QStringList{"--unit", "5:E_SSI", "--still", "--param",
                                                       "5:POS=1234", "--param", "5:PPR=4096",
                                                       "--param", "5:DIR=0"} +
                                           extra);
        ASSERT_TRUE(sim->Started());
        ASSERT_EQ(OpenLikeStart(line.device, sim->Path()), 0u);
    }

    QJsonObject Run(const char *payload, std::uint8_t address = 5)
    {
        QString why;
        const auto request = ParseUnitSetRequest(payload, &why);
        EXPECT_TRUE(request) << why.toStdString();
        if (!request)
            return {};
        return Json(UnitSetResultJson(RunUnitSet(client, address, *request, Now)));
    }

    // The set frames the unit read, in order.
    std::vector<DeviceFrame> SetFrames()
    {
        // Sync comes before the log is read, so that frames already sent are in it. The log covers
        // the simulator's whole run, so a second call in a test also returns the earlier sets.
        EXPECT_TRUE(sim->Sync());
        std::vector<DeviceFrame> sets;
        for (const DeviceFrame &frame : sim->Received())
            if (frame[FrameByte::Command] == 'R')
                sets.push_back(frame);
        return sets;
    }

    // The order of these members matters: the client is built on line.device, so the line must be
    // constructed before it and destroyed after it. The simulator, declared first, outlives both.
    std::unique_ptr<SimProcess> sim;
    QtLine line;
    ParameterClient client{line.device};
};

TEST_F(UnitSetOnSim, SetsEachValueAndReadsItBack)
{
    Start();
    const QJsonObject result = Run(R"({"PPR": 2048, "DIR": "Down"})");
    EXPECT_EQ(result.value("time").toString(), "2024-05-02T09:14:03.250Z");
    EXPECT_EQ(result.value("address").toInt(), 5);
    EXPECT_EQ(result.value("type").toString(), "E_SSI");
    EXPECT_EQ(result.value("ok"), QJsonValue(true));
    EXPECT_FALSE(result.contains("error"));
    // The virtual unit starts with PPR 4096 and DIR Up.
    EXPECT_EQ(ResultOf(result, "PPR"),
              QJsonObject({{"before", 4096}, {"sent", 2048}, {"readBack", 2048}, {"ok", true}}));
    EXPECT_EQ(ResultOf(result, "DIR"), QJsonObject({{"before", 0},
                                                    {"beforeText", "Up"},
                                                    {"sent", 1},
                                                    {"sentText", "Down"},
                                                    {"readBack", 1},
                                                    {"readBackText", "Down"},
                                                    {"ok", true}}));

    // On the wire: PPR before DIR, as every set-all goes, each carrying its value.
    const std::vector<DeviceFrame> sets = SetFrames();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(CommandText(sets[0]), "RPPR");
    EXPECT_EQ(DataToValue(FrameDataOf(sets[0])), 2048);
    EXPECT_EQ(CommandText(sets[1]), "RDIR");
    EXPECT_EQ(FrameDataOf(sets[1])[3], 1);
    // And the unit holds them when asked again.
    EXPECT_EQ(client.Read(Parameter::PulsesPerRev, 5).value, 2048);
    EXPECT_EQ(client.Read(Parameter::Direction, 5).value, 1);
}

TEST_F(UnitSetOnSim, AValueTheUnitCannotHoldIsNotSent)
{
    Start();
    // Each value is judged by itself: the five bad ones do not hold back PPR, yet any one of them
    // makes the overall "ok" false. A number given as text is read as a number, so REV "0" fails
    // on its range, not on its kind.
    const QJsonObject result =
        Run(R"({"PPR": 2048, "DEC": 9, "PIT": "10", "DIR": "Sideways", "DST": 12.5, "REV": "0"})");
    EXPECT_EQ(result.value("ok"), QJsonValue(false));
    EXPECT_EQ(ResultOf(result, "PPR").value("ok"), QJsonValue(true));
    const struct
    {
        const char *code;
        const char *error;
    } refused[] = {
        {"DEC", "out of range 0..3"},
        {"PIT", "a unit of type E_SSI has no such parameter"},
        {"DIR", "must be one of Up, Down"},
        {"DST", "must be a whole number"},
        {"REV", "out of range 1..2147483647"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.code);
        // No "sent" key in the entry: the value was refused before any frame was built for it.
        EXPECT_EQ(ResultOf(result, r.code), QJsonObject({{"ok", false}, {"error", r.error}}));
    }
    const std::vector<DeviceFrame> sets = SetFrames();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(CommandText(sets[0]), "RPPR");
}

TEST_F(UnitSetOnSim, TheDeviceTypeGoesFirstAndTheOthersAreCheckedForIt)
{
    Start();
    // Steps are a linear SSI encoder's: checked for the type the request sets, sent after it.
    const QJsonObject result = Run(R"({"STE": 100, "DEV": "M_SSI"})");
    EXPECT_EQ(result.value("ok"), QJsonValue(true));
    EXPECT_EQ(result.value("type").toString(), "E_SSI"); // as it was asked
    EXPECT_EQ(ResultOf(result, "DEV").value("readBackText").toString(), "M_SSI");
    EXPECT_EQ(ResultOf(result, "STE").value("readBack").toInt(), 100);
    std::vector<DeviceFrame> sets = SetFrames();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(CommandText(sets[0]), "RDEV");
    EXPECT_EQ(CommandText(sets[1]), "RSTE");

    // A type that cannot be set leaves the rest unsent: they were meant for that type.
    const QJsonObject refused = Run(R"({"DEV": "X_SSI", "DIR": "Down"})");
    EXPECT_EQ(refused.value("ok"), QJsonValue(false));
    EXPECT_EQ(ResultOf(refused, "DEV").value("ok"), QJsonValue(false));
    EXPECT_EQ(ResultOf(refused, "DIR"),
              QJsonObject({{"ok", false}, {"error", "not sent: the device type was not set"}}));
    // Still the two sets of the first request, since the log is not cleared between runs; the
    // refused request added none.
    EXPECT_EQ(SetFrames().size(), 2u);
}

TEST_F(UnitSetOnSim, AResetZeroesThePosition)
{
    Start();
    ASSERT_EQ(client.ReadPosition(5).value, 1234);
    const QJsonObject result = Run(R"({"reset": true})");
    EXPECT_EQ(result.value("ok"), QJsonValue(true));
    EXPECT_EQ(ResultOf(result, "reset"),
              QJsonObject({{"ok", true}, {"count", 0}, {"before", 1234}}));
    ASSERT_TRUE(sim->Sync());
    const std::vector<DeviceFrame> frames = sim->Received();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const DeviceFrame &f) { return CommandText(f) == "ZERO"; }));
    EXPECT_EQ(client.ReadPosition(5).value, 0);
}

TEST_F(UnitSetOnSim, NobodyAtTheAddressLeavesEveryCodeNotReached)
{
    Start();
    // Address 6 has no unit. The run asks for the device type before anything else, and values
    // cannot be checked without it, so one missing reply ends the run with no set sent.
    const QJsonObject result = Run(R"({"PPR": 2048, "DIR": "Down"})", 6);
    EXPECT_EQ(result.value("ok"), QJsonValue(false));
    EXPECT_EQ(result.value("error").toString(), "address 6: no reply to the device type");
    for (const char *code : {"PPR", "DIR"})
        EXPECT_EQ(ResultOf(result, code), QJsonObject({{"ok", false}, {"error", "not reached"}}))
            << code;

    const QJsonObject reset = Run(R"({"reset": true})", 6);
    EXPECT_EQ(reset.value("ok"), QJsonValue(false));
    EXPECT_EQ(reset.value("error").toString(), "address 6: no reply to the position reset");
    // The entry holds the bare reason, while the top-level error puts the address in front of it.
    EXPECT_EQ(ResultOf(reset, "reset").value("error").toString(), "no reply to the position reset");
    EXPECT_TRUE(SetFrames().empty());
}

TEST_F(UnitSetOnSim, AFailedSetSaysWhatTheUnitHolds)
{
    const struct
    {
        const char *name;
        QStringList faults;
        QJsonObject ppr;
        QJsonObject dir;
        QString error;            // the top-level one
        const char *notOnTheWire; // a set the unit must not have read
    } cases[] = {
        {"the DIR set's echo differs, its read-back tells",
         {"--fault", "5:bad-echo=RDIR"},
         {{"before", 4096}, {"sent", 2048}, {"readBack", 2048}, {"ok", true}},
         {{"before", 0},
          {"beforeText", "Up"},
          {"sent", 1},
          {"sentText", "Down"},
          {"readBack", 1},
          {"readBackText", "Down"},
          {"ok", false},
          {"error", "the reply to DIR carried unexpected data"}},
         QString(),
         nullptr},
        {"the DIR set took, its read-back came back damaged (so did the read before it)",
         {"--fault", "5:bad-checksum=TDIR"},
         {{"before", 4096}, {"sent", 2048}, {"readBack", 2048}, {"ok", true}},
         {{"sent", 1},
          {"sentText", "Down"},
          {"ok", false},
          {"error", "reply to DIR with a wrong checksum"}},
         QString(),
         nullptr},
        {"the DIR set goes unanswered, its read-back tells",
         {"--fault", "5:silent=RDIR"},
         {{"before", 4096}, {"sent", 2048}, {"readBack", 2048}, {"ok", true}},
         {{"before", 0},
          {"beforeText", "Up"},
          {"sent", 1},
          {"sentText", "Down"},
          {"readBack", 0},
          {"readBackText", "Up"},
          {"ok", false},
          {"error", "no reply to DIR"}},
         QString(),
         nullptr},
        {"the unit falls silent at PPR: DIR is not sent into the silence",
         {"--fault", "5:silent=RPPR", "--fault", "5:silent=TPPR"},
         {{"sent", 2048}, {"ok", false}, {"error", "no reply to PPR"}}, // TPPR is silent too
         {{"ok", false}, {"error", "not reached"}},
         QStringLiteral("address 5: no reply to PPR"),
         "RDIR"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (line.device.PortIsOpen())
            line.device.ClosePort();
        Start(c.faults);
        const QJsonObject result = Run(R"({"PPR": 2048, "DIR": "Down"})");
        EXPECT_EQ(result.value("ok"), QJsonValue(false));
        EXPECT_EQ(ResultOf(result, "PPR"), c.ppr);
        EXPECT_EQ(ResultOf(result, "DIR"), c.dir);
        EXPECT_EQ(result.value("error").toString(), c.error);
        if (c.notOnTheWire)
            for (const DeviceFrame &frame : SetFrames())
                EXPECT_NE(CommandText(frame), c.notOnTheWire);
    }
}

} // namespace
