// The rows' read and set rules against the virtual unit on a pseudo-terminal, opened through
// the production driver: what each editor text puts on the line and what the window is told
// to show.
#include "params/row_rules.h"
#include "tests/params/params_sim_fixture.h"

#include <QStringList>
#include <optional>

namespace {

// What a frame is expected to carry; the address is given separately to ExpectRequests.
struct Request
{
    std::string_view command;
    FrameData data;
};

class RowRulesSimTest : public SimUnitTest
{
protected:
    // Adds "--still" to each connection, so the tests name only the arguments that matter to them.
    // The address box keeps the base's "00" unless a test changes it.
    void Connect(QStringList arguments) { SimUnitTest::Connect(arguments << "--still"); }

    // The frames the unit has read since the last look. The control line's answer comes
    // after every frame line the unit printed before it.
    std::vector<DeviceFrame> NewRequests()
    {
        EXPECT_TRUE(sim->Control("sync"));
        const auto all = sim->Received();
        std::vector<DeviceFrame> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    // Checks everything sent since the last look. No expected request means that not a single
    // frame may have gone out; otherwise there must be exactly one, so a repeated attempt fails
    // the check too.
    void ExpectRequests(std::uint8_t address, std::optional<Request> expected)
    {
        const auto frames = NewRequests();
        if (!expected) {
            // The message is built only when the check fails, that is when there is at least one
            // frame, so `front()` is valid here.
            EXPECT_TRUE(frames.empty()) << "sent " << FrameHex(frames.front());
            return;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(FrameHex(frames[0]),
                  FrameHex(BuildFrame(address, MakeCommand(expected->command), expected->data)));
    }

    // The record's field behind a row, as a 32-bit number.
    std::int32_t RowField(ParameterRowId row)
    {
        // Goes from the row to its rule, from there to the parameter, and reads that parameter's
        // field. The row must have a field in the record, which the software version row does not.
        return ParameterOf(RuleOf(row).parameter).field.load(DeviceParameters);
    }

    // Number of received frames already looked at. `Received()` returns the whole history, so
    // after three frames `seen` is 3 and the next look starts at the fourth.
    std::size_t seen = 0;
};

// Compares member by member, so a failure names the part that differs. An empty label or caption
// in the expected result means that the window leaves that text as it is.
void ExpectResult(const RowResult &actual, const RowResult &expected)
{
    EXPECT_EQ(actual.valueLabel, expected.valueLabel);
    EXPECT_EQ(actual.shape, expected.shape);
    EXPECT_EQ(actual.positionCaption, expected.positionCaption);
}

constexpr ShapeColor Lime = ShapeColor::Lime, Red = ShapeColor::Red,
                     Unchanged = ShapeColor::Unchanged;
const QString Invalid = InvalidEntryText;

struct SetCase
{
    const char *name;
    std::int32_t type; // DeviceParameters.Type at the click
    ParameterRowId row;
    QString editorText;
    // Selected item of the Format row, with -1 for none. That row goes by the index and not by the
    // text: index 1 sends 1 even though the editor text is "32".
    int formatIndex;
    std::optional<Request> sent; // none: nothing goes on the line
    RowResult shown;
    // The record is not reset between cases, so this value carries over: 0.002 sets it to 2, the
    // "1" of M_Sens to 1000, and the cases after that still expect 1000. Moving a case can change
    // what its neighbours must expect.
    std::int32_t resolutionUm; // after the set (starts at 1)
};

// Runs all cases on one connection and one record. Number rows take the leading number, so "12.7"
// sends 12 and "  +35abc" sends 35, while choice rows need the exact text, so "down" and "ON "
// send nothing. Pitch 15 comes before Pitch 32 because it sends the 50 the field still holds from
// the start.
TEST_F(RowRulesSimTest, EditorTextsBecomeFramesAndLabels)
{
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    using Row = ParameterRowId;
    // clang-format off
    const SetCase cases[] = {
        {"PPr stops at the decimal point", E_Incr, Row::PPr, "12.7", -1, Request{"RPPR", {0, 0, 0, 12}}, {"12", Lime, {}}, 1},
        {"Preset negative", E_Incr, Row::Preset, "-250", -1, Request{"RREF", {0xFF, 0xFF, 0xFF, 0x06}}, {"-250", Lime, {}}, 1},
        {"Offset empty is 0", E_Incr, Row::Offset, "", -1, Request{"ROFF", {0, 0, 0, 0}}, {"0", Lime, {}}, 1},
        {"Limit_P blanks, sign, letters", E_Incr, Row::LimitP, "  +35abc", -1, Request{"RLIP", {0, 0, 0, 35}}, {"35", Lime, {}}, 1},
        {"Decimals empty item", E_Incr, Row::Decimals, "", -1, Request{"RDEC", {0, 0, 0, 0}}, {"0", Lime, {}}, 1},
        {"Decimals 7, no range check", E_Incr, Row::Decimals, "7", -1, Request{"RDEC", {0, 0, 0, 7}}, {"7", Lime, {}}, 1},
        {"Dir lower-case down", E_Incr, Row::Dir, "down", -1, std::nullopt, {"_ _ _", Red, {}}, 1},
        {"Enable IN with a trailing blank", E_Incr, Row::EnableIn, "ON ", -1, std::nullopt, {"_ _ _", Red, {}}, 1},
        {"Code Gray is 1", E_SSI, Row::Code, "Gray", -1, Request{"RCOD", {0, 0, 0, 1}}, {"Gray", Lime, {}}, 1},
        {"Mod 360 ON", E_Incr, Row::Mod360, "ON", -1, Request{"R360", {0, 0, 0, 1}}, {"ON", Lime, {}}, 1},
        {"Unit Ifrct moves the caption", E_Incr, Row::Unit, "Ifrct", -1, Request{"RUNI", {0, 0, 0, 2}}, {"Ifrct", Lime, "Position [ifrct]"}, 1},
        {"Unit invalid leaves the caption", E_Incr, Row::Unit, "inch", -1, std::nullopt, {"_ _ _", Red, {}}, 1},
        {"Pitch 15 sends the start value", M_Sens, Row::Pitch, "15", -1, Request{"RPIT", {0, 0, 0, 50}}, {"code: 50", Lime, {}}, 1},
        {"Pitch 32 is code 3", M_Sens, Row::Pitch, "32", -1, Request{"RPIT", {0, 0, 0, 3}}, {"32", Lime, {}}, 1},
        {"Res 0.002 is not an M_SSI value", M_SSI, Row::Res, "0.002", -1, std::nullopt, {"_ _ _", Red, {}}, 1},
        {"Res 0.002 with M_Incr", M_Incr, Row::Res, "0.002", -1, Request{"RRES", {0, 0, 0, 1}}, {"0.002", Lime, {}}, 2},
        {"Res 1 with M_Sens", M_Sens, Row::Res, "1", -1, Request{"RRES", {0, 0, 0, 6}}, {"1", Lime, {}}, 1000},
        {"Res of a rotary type does nothing", E_SSI, Row::Res, "0.001", -1, std::nullopt, {{}, Unchanged, {}}, 1000},
        {"Format with nothing selected", E_SSI, Row::Format, "13-", -1, std::nullopt, {"_ _ _", Red, {}}, 1000},
        {"Format second item of M_SSI", M_SSI, Row::Format, "32", 1, Request{"RFOR", {0, 0, 0, 1}}, {"25-32", Lime, {}}, 1000},
    };
    // clang-format on
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceParameters.Type = c.type;
        // Taken before the set, to show below that a refused text leaves the field alone.
        const std::int32_t fieldBefore = RowField(c.row);
        StatusLog().Clear();

        ExpectResult(SetRow(client, DeviceParameters, FrameAddress(), c.row, c.editorText, c.formatIndex), c.shown);
        // Called for refused texts as well, since it also moves `seen` past the frames of this
        // case.
        ExpectRequests(0, c.sent);
        EXPECT_EQ(DeviceParameters.ResolutionUm, c.resolutionUm);
        // No fault is injected in this test, so red can only mean a refused text. A set that fails
        // on the line is red too, but logs other lines.
        if (c.shown.shape == Red) {
            EXPECT_EQ(StatusLog().Lines(), QStringList{Invalid});
            EXPECT_EQ(RowField(c.row), fieldBefore);
        } else {
            // Covers the accepted texts and also the Res row of a rotary type, which sends nothing
            // yet reports no invalid entry.
            EXPECT_FALSE(StatusLog().Lines().contains(Invalid));
        }
    }
}

struct ReadCase
{
    const char *name;
    // Nothing undoes a control line after its case, so a changed parameter or a fault stays in
    // force for the cases that follow.
    const char *control; // a control line for the unit first, or nullptr
    std::int32_t type;
    ParameterRowId row;
    std::string_view command;
    RowResult shown;
    std::int32_t resolutionUm;
};

// Several start values lie outside the tables on purpose. Rows react differently to that: Mod 360
// and D_type keep their label, while Pitch and Res show "code: 9".
TEST_F(RowRulesSimTest, RepliesBecomeLabels)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--param", "UNI=1", "--param", "360=2", "--param", "RES=9",
                                     "--param", "PIT=9", "--param", "PPR=-5", "--param", "DEV=9"}));
    using Row = ParameterRowId;
    // clang-format off
    const ReadCase cases[] = {
        {"Unit 1 is Inch", nullptr, E_Incr, Row::Unit, "TUNI", {"Inch", Unchanged, "Position [inch]"}, 1},
        {"Unit 7 changes nothing", "param UNI=7", E_Incr, Row::Unit, "TUNI", {{}, Unchanged, {}}, 1},
        {"Mod 360 of 2 keeps the label", nullptr, E_Incr, Row::Mod360, "T360", {{}, Unchanged, {}}, 1},
        {"Code 0 is Bin", nullptr, E_SSI, Row::Code, "TCOD", {"Bin", Unchanged, {}}, 1},
        {"PPr negative", nullptr, E_Incr, Row::PPr, "TPPR", {"-5", Unchanged, {}}, 1},
        {"Pitch outside the table", nullptr, M_Sens, Row::Pitch, "TPIT", {"code: 9", Unchanged, {}}, 1},
        {"Pitch 3 is 32", "param PIT=3", M_Sens, Row::Pitch, "TPIT", {"32", Unchanged, {}}, 1},
        {"Res 9 has no M_SSI entry", nullptr, M_SSI, Row::Res, "TRES", {"code: 9", Unchanged, {}}, 1},
        {"Res 9 with M_Incr", nullptr, M_Incr, Row::Res, "TRES", {"0.25", Unchanged, {}}, 250},
        {"Res of a rotary type", nullptr, E_SSI, Row::Res, "TRES", {{}, Unchanged, {}}, 250},
        {"D_type above 6 keeps the label", nullptr, E_Incr, Row::DType, "TDEV", {{}, Unchanged, {}}, 250},
        {"D_type 6", "param DEV=6", E_Incr, Row::DType, "TDEV", {"E_SSI", Unchanged, {}}, 250},
        {"SW vers.", nullptr, E_Incr, Row::SwVers, "TVER", {"H1-S5", Unchanged, {}}, 250},
        {"Dir read fails on a bad checksum", "fault bad-checksum=TDIR", E_Incr, Row::Dir, "TDIR", {"_ _ _", Unchanged, {}}, 250},
        {"Unit read fails on a bad checksum", "fault bad-checksum=TUNI", E_Incr, Row::Unit, "TUNI", {"_ _ _", Unchanged, "Position [ ? ]"}, 250},
    };
    // clang-format on
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.control) {
            ASSERT_TRUE(sim->Control(c.control));
        }
        // Set anew for each case, because reading the D_type row changes Type in the record, and
        // the Res row is decoded by it.
        DeviceParameters.Type = c.type;
        ExpectResult(ReadRow(client, DeviceParameters, FrameAddress(), c.row), c.shown);
        const auto frames = NewRequests();
        // Without this check the loop below would pass when no request was sent at all.
        ASSERT_FALSE(frames.empty());
        for (const DeviceFrame &frame : frames) // one, or three attempts of a failed read
            EXPECT_EQ(FrameHex(frame), FrameHex(BuildFrame(0, MakeCommand(c.command), {})));
        // Code 9 has no entry for M_SSI and leaves the resolution at 1; for M_Incr it means 0.25
        // mm, which is stored as 250.
        EXPECT_EQ(DeviceParameters.ResolutionUm, c.resolutionUm);
    }
}

TEST_F(RowRulesSimTest, FailedSetIsRedAndKeepsTheSentValue)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--fault", "bad-echo=RPPR"}));
    ExpectResult(SetRow(client, DeviceParameters, FrameAddress(), ParameterRowId::PPr, "2048"), {"_ _ _", Red, {}});
    // Exactly one frame: a wrong echo is not followed by another attempt, unlike a missing reply.
    ExpectRequests(0, Request{"RPPR", {0, 0, 0x08, 0x00}});
    // The typed value is in the record although the unit did not confirm it, and it is not taken
    // back on failure.
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 2048);
    EXPECT_EQ(LastLine(), "Setting PPR\t...   FAIL");
}

TEST_F(RowRulesSimTest, AddressReadShowsTheUnitsAddressInDecimal)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--address", "7"}));
    // The box has to name the unit's address, or the unit would not be the one addressed.
    addressBox = "07";
    EXPECT_EQ(ReadAddress(client, DeviceParameters, FrameAddress()), "7");
    ExpectRequests(7, Request{"TADR", {0, 0, 0, 0}});
    EXPECT_EQ(DeviceParameters.Address, 7);

    ASSERT_TRUE(sim->Control("fault bad-checksum=TADR"));
    EXPECT_EQ(ReadAddress(client, DeviceParameters, FrameAddress()), AddressFailedText);
    // The 7 comes from the successful read above; the failed one does not overwrite it.
    EXPECT_EQ(DeviceParameters.Address, 7);
}

TEST_F(RowRulesSimTest, AddressSetOfTheFailureTextGoesToAddressZero)
{
    ASSERT_NO_FATAL_FAILURE(Connect({}));
    // Any value other than 0 serves here, so that the 0 expected at the end proves that the set
    // changed the field.
    DeviceParameters.Address = 12;
    addressBox = AddressFailedText;
    // No text is returned on success; the failure text is returned only when the set fails, as in
    // the next test.
    EXPECT_EQ(SetAddress(client, DeviceParameters, addressBox), std::nullopt);
    ExpectRequests(0, Request{"RADR", {0, 0, 0, 0}});
    EXPECT_EQ(DeviceParameters.Address, 0);
    EXPECT_EQ(LastLine(), "Setting Address\t...   OK");
}

TEST_F(RowRulesSimTest, FailedAddressSetShowsTheFailureTextAndKeepsTheSentValue)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--address", "9", "--fault", "bad-checksum=RADR"}));
    // The leading blank is skipped and the text counts as 9, which the record keeps even though
    // the reply is spoilt.
    addressBox = " 9";
    EXPECT_EQ(SetAddress(client, DeviceParameters, addressBox), AddressFailedText);
    EXPECT_EQ(DeviceParameters.Address, 9);
    EXPECT_EQ(LastLine(), "Setting Address\t...   FAIL");
}

} // namespace
