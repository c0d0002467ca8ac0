// The rows' rules against the scripted unit: every row of the table on a silent unit, and
// texts no operator should type, without wall-clock cost.
#include "params/row_rules.h"
#include "tests/params/params_fake_fixture.h"

#include <limits>

namespace {

using Row = ParameterRowId;

// A text each set row accepts and sends; Format goes by its selected item.
QString AcceptedText(Row row)
{
    switch (row) {
    case Row::Prtcl:
        return "Shift";
    case Row::Pitch:
        return "10";
    case Row::Res:
        return "0.001";
    case Row::Code:
        return "Bin";
    case Row::Mod360:
    case Row::Enable0:
    case Row::EnableIn:
        return "OFF";
    case Row::Unit:
        return "Dec";
    case Row::Dir:
        return "Up";
    default:
        return "1";
    }
}

TEST_F(FakeUnitTest, EveryRowOnASilentUnitShowsNoValue)
{
    Silence();
    DeviceParameters.Type = M_Sens; // the Res row has a list
    for (int i = 0; i < ParameterRowIdCount; ++i) {
        const Row row = static_cast<Row>(i);
        const RowRule &rule = RuleOf(row);
        SCOPED_TRACE(rule.caption);
        // The software version row has no field of the record.
        const bool hasField = rule.read != ReadRule::SoftwareVersion;
        const auto field = [&] { return ParameterOf(rule.parameter).field.load(DeviceParameters); };
        const std::int32_t fieldBefore = hasField ? field() : 0;
        ForgetHistory();

        const RowResult read = ReadRow(client, DeviceParameters, FrameAddress(), row);
        EXPECT_EQ(read.valueLabel, UnknownValueText);
        EXPECT_EQ(read.shape, ShapeColor::Unchanged);
        EXPECT_EQ(read.positionCaption,
                  row == Row::Unit ? std::optional<QString>(UnknownPositionCaption) : std::nullopt);
        EXPECT_EQ(link.driver.writtenFrames.size(), std::size_t(CommandAttempts));
        EXPECT_TRUE(StatusLog().Lines().back().endsWith("...   FAIL"));
        if (hasField) {
            EXPECT_EQ(field(), fieldBefore);
        }

        if (rule.set == SetRule::None)
            continue;
        ForgetHistory();
        const RowResult set = SetRow(client, DeviceParameters, FrameAddress(), row, AcceptedText(row), 0);
        EXPECT_EQ(set.valueLabel, UnknownValueText);
        EXPECT_EQ(set.shape, ShapeColor::Red);
        EXPECT_EQ(set.positionCaption, std::nullopt); // a failed set leaves the caption
        EXPECT_EQ(link.driver.writtenFrames.size(), std::size_t(CommandAttempts));
        EXPECT_TRUE(StatusLog().Lines().back().startsWith("Setting "));
    }
}

TEST_F(FakeUnitTest, ReadOnlyRowsHaveNoSet)
{
    AnswerWith(Data(0, 0, 0, 1));
    for (Row row : {Row::DType, Row::SwVers}) {
        const RowResult set = SetRow(client, DeviceParameters, FrameAddress(), row, "1", 0);
        EXPECT_FALSE(set.valueLabel || set.positionCaption);
        EXPECT_EQ(set.shape, ShapeColor::Unchanged);
    }
    EXPECT_TRUE(link.driver.writtenFrames.empty());
}

// Whatever is typed, a number row sends the leading number and a choice row either finds
// its text exactly or sends nothing.
TEST_F(FakeUnitTest, OddTextsGiveTheLeadingNumberOrAnInvalidEntry)
{
    link.driver.respond = EchoResponder();
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const struct
    {
        QString text;
        std::int32_t number;
    } texts[] = {
        {"", 0},
        {" \t\n", 0},
        {"-", 0},
        {"--5", 0},
        {"+-5", 0},
        {" \t-12x", -12},
        {"0x10", 0},
        {"2147483648", max},
        {"-99999999999999999999", min},
        {QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92"), 0}, // full-width digits are no digits
        {QString(100000, u'9'), max},
        {QString("ON").append(QChar(0)), 0},
        {QString::fromUtf8("\xe2\x80\x8bOFF"), 0}, // a zero-width space before OFF
    };
    DeviceParameters.Type = M_Incr;
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text.left(20).toStdString());
        for (int i = 0; i < ParameterRowIdCount; ++i) {
            const Row row = static_cast<Row>(i);
            const RowRule &rule = RuleOf(row);
            SCOPED_TRACE(rule.caption);
            ForgetHistory();
            const RowResult result = SetRow(client, DeviceParameters, FrameAddress(), row, t.text, -1);
            const auto &frames = link.driver.writtenFrames;
            switch (rule.set) {
            case SetRule::Number:
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(result.shape, ShapeColor::Lime);
                if (row == Row::Decimals) { // 8-bit: the low byte travels
                    EXPECT_EQ(FrameDataOf(frames[0]),
                              Data(0, 0, 0, static_cast<std::uint8_t>(t.number & 0xFF)));
                } else {
                    EXPECT_EQ(FrameDataOf(frames[0]), ValueToData(t.number));
                }
                EXPECT_EQ(result.valueLabel, QString::number(t.number));
                break;
            case SetRule::Pitch: // sends what the field holds
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(FrameDataOf(frames[0]), Data(0, 0, 0, 50));
                break;
            case SetRule::None:
                EXPECT_TRUE(frames.empty());
                break;
            default:
                EXPECT_TRUE(frames.empty());
                EXPECT_EQ(result.shape, ShapeColor::Red);
                EXPECT_EQ(StatusLog().Lines(), QStringList{InvalidEntryText});
                break;
            }
        }
    }
}

TEST_F(FakeUnitTest, ResolutionReadFollowsTheTypeReadJustBefore)
{
    // Read-all reads D_type first; Res then goes by the reported type.
    AnswerWith(Data(0, 0, 0, 2));
    DeviceParameters.Type = E_Incr;
    EXPECT_EQ(ReadRow(client, DeviceParameters, FrameAddress(), Row::DType).valueLabel, "M_1Vpp");
    EXPECT_EQ(DeviceParameters.Type, M_1Vpp);
    EXPECT_EQ(ReadRow(client, DeviceParameters, FrameAddress(), Row::Res).valueLabel, "0.02");
    EXPECT_EQ(DeviceParameters.ResolutionUm, 20);
}

} // namespace
