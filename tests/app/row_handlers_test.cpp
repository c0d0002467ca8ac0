// The rows' read and set buttons, the address buttons and read-all/set-all of the real main
// window, against the virtual unit (and the scripted port where the unit must stay silent).
#include "tests/app/window_fixture.h"

#include "params/row_rules.h"

#include <string>

namespace {

// Presses the buttons of the parameter rows and compares the commands that go out, in order, with
// the value and coloured circle each row then shows. The tests on the virtual unit take their
// frames through NewRequests, which returns only what arrived since its last call, so every click
// can be checked by itself. The tests on the scripted port set link.driver.respond before a click
// to choose the reply or silence, and then look at writtenFrames. A green circle marks a row that
// was set and a red one a row that failed.
std::string CommandText(const DeviceFrame &frame)
{
    return std::string(frame.begin() + FrameByte::Command, frame.begin() + FrameByte::Ack);
}

// Keeps the order and any repeats, so one comparison with an expected list finds a missing, extra,
// repeated or misplaced request.
std::vector<std::string> Commands(const std::vector<DeviceFrame> &frames)
{
    std::vector<std::string> commands;
    for (const DeviceFrame &frame : frames)
        commands.push_back(CommandText(frame));
    return commands;
}

// Qt::green is the full green 0, 255, 0; the darker Qt::darkGreen would not match.
bool IsLime(const QWidget &window, RowId row)
{
    return RowCircle(window, row) == QColor(Qt::green);
}

// Remembers how many of the unit's received frames a test has already looked at. Selecting a type
// sends requests too, and StartWithType drops them so that a test sees only its own.
class RowWindowTest : public SimWindowTest
{
protected:
    // Starts on the unit and clicks the radio of `deviceType`, which selects it.
    void StartWithType(int deviceType, QStringList arguments = {})
    {
        // The list is passed by value, so appending "--still" leaves the caller's arguments alone.
        // A fatal failure returns only from this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE again.
        ASSERT_NO_FATAL_FAILURE(StartOnSim(arguments << "--still"));
        Click(DeviceTypeRadio(*window, deviceType));
        ASSERT_EQ(StatusLines(*window).back(), "Setting Device type\t...   OK");
        // Called for its effect only: it moves `seen` past the requests of the type selection.
        NewRequests();
    }
    // The frames the unit has read since the last look.
    std::vector<DeviceFrame> NewRequests()
    {
        EXPECT_TRUE(sim->Sync());
        const auto all = sim->Received();
        // Skips the frames already looked at: with `seen` at 5 and 8 frames received, the last
        // three are returned. This needs a list that only grows, as a shorter one would put the
        // start beyond the end.
        std::vector<DeviceFrame> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    std::size_t seen = 0;
};

TEST_F(RowWindowTest, ReadAllUnderESsiReadsTheSixteenRowsInItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWithType(E_SSI, {"--param", "UNI=1", "--param", "PPR=2048", "--param", "COD=0"}));
    Click(*window, "readAllButton");

    const std::vector<std::string> expected = {"TDEV", "TFOR", "TPPR", "TREV", "TPRO", "TCOD",
                                               "TDST", "TUNI", "TDIR", "TDEC", "TREF", "TLIP",
                                               "TLIM", "TOFF", "TEIN", "TVER"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(RowValue(*window, RowId::DType), "E_SSI");
    EXPECT_EQ(RowValue(*window, RowId::Format), "13-25");
    EXPECT_EQ(RowValue(*window, RowId::PPr), "2048");
    EXPECT_EQ(RowValue(*window, RowId::Code), "Bin");
    EXPECT_EQ(RowValue(*window, RowId::Unit), "Inch");
    // Reading the unit row also changes the caption of the position panel.
    EXPECT_EQ(Find<QLabel>(*window, "positionCaption")->text(), "Position [inch]");
    EXPECT_EQ(RowValue(*window, RowId::Dir), "Up");
    EXPECT_EQ(RowValue(*window, RowId::SwVers), "H1-S5");
    EXPECT_EQ(RowValue(*window, RowId::Res), "_ _ _") << "Res is not an E_SSI row";
}

TEST_F(RowWindowTest, SetAllUnderMSensSetsItsNineRows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(M_Sens));
    RowControl<QLineEdit>(*window, RowId::Preset, "Editor")->setText("-250");
    Click(*window, "setAllButton");

    const auto frames = NewRequests();
    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RDIR", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(frames), expected);
    for (RowId row : {RowId::Pitch, RowId::Res, RowId::Unit, RowId::Dir, RowId::Preset,
                      RowId::LimitP, RowId::LimitN, RowId::Offset, RowId::EnableIn})
        EXPECT_TRUE(IsLime(*window, row)) << RuleOf(row).caption;
    // Pitch and resolution were not edited here, so these are the values the editors hold after
    // the type is selected.
    EXPECT_EQ(RowValue(*window, RowId::Pitch), "10");
    EXPECT_EQ(RowValue(*window, RowId::Res), "0.001");
    EXPECT_EQ(RowValue(*window, RowId::Preset), "-250");
    // frames[4] is the fifth command, RREF. The value -250 travels as a 32-bit two's complement
    // number, high byte first: 0xFFFFFF06, where 0x06 is 256 - 250.
    EXPECT_EQ(FrameDataOf(frames[4]), (FrameData{0xFF, 0xFF, 0xFF, 0x06}));
    EXPECT_EQ(RowCircle(*window, RowId::PPr), QColor(Qt::white)) << "PPr is not an M_Sens row";
}

TEST_F(RowWindowTest, AnInvalidRowFailsAloneInSetAll)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(M_Sens));
    RowControl<QComboBox>(*window, RowId::Dir, "Editor")->setEditText("down");
    Click(*window, "setAllButton");

    // RDIR is absent: the entry is turned down before anything is sent, and the rows after it are
    // still set.
    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(RowCircle(*window, RowId::Dir), QColor(Qt::red));
    EXPECT_EQ(RowValue(*window, RowId::Dir), "_ _ _");
    EXPECT_TRUE(StatusLines(*window).contains(InvalidEntryText));
    for (RowId row : {RowId::Preset, RowId::LimitP, RowId::LimitN, RowId::Offset, RowId::EnableIn})
        EXPECT_TRUE(IsLime(*window, row)) << RuleOf(row).caption;
}

TEST_F(RowWindowTest, FormatGoesByTheItemItsTextSelects)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(M_SSI)); // M_SSI: "25", "32"
    auto *format = RowControl<QComboBox>(*window, RowId::Format, "Editor");
    format->setEditText("32");
    Click(RowControl<QPushButton>(*window, RowId::Format, "SetButton"));
    auto frames = NewRequests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(CommandText(frames[0]), "RFOR");
    // The data is the item's index, not its text: "32" is the second of the two items, so 1 is
    // sent.
    EXPECT_EQ(FrameDataOf(frames[0]), (FrameData{0, 0, 0, 1}));
    EXPECT_EQ(RowValue(*window, RowId::Format), "25-32");
    EXPECT_TRUE(IsLime(*window, RowId::Format));

    format->setEditText("13-25"); // an E_SSI text is no M_SSI item
    Click(RowControl<QPushButton>(*window, RowId::Format, "SetButton"));
    // The text is refused in the window itself, so no request goes out, and the value shown by the
    // earlier set is replaced by the placeholder.
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_EQ(RowCircle(*window, RowId::Format), QColor(Qt::red));
    EXPECT_EQ(RowValue(*window, RowId::Format), "_ _ _");
}

// Each row's buttons run that row's read and set, not another row's.
TEST_F(RowWindowTest, RowButtonsAreConnectedToTheirRows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(E_Incr, {"--param", "360=1"}));
    Click(RowControl<QPushButton>(*window, RowId::Mod360, "ReadButton"));
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"T360"});
    EXPECT_EQ(RowValue(*window, RowId::Mod360), "ON");
    RowControl<QLineEdit>(*window, RowId::PPr, "Editor")->setText("12.7");
    Click(RowControl<QPushButton>(*window, RowId::PPr, "SetButton"));
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"RPPR"});
    // The fraction is cut off, not rounded: 12.7 becomes 12.
    EXPECT_EQ(RowValue(*window, RowId::PPr), "12");
}

TEST_F(RowWindowTest, AddressReadIsFollowedByTheTypeReadAtTheNewAddress)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--still", "--address", "7", "--param", "DEV=2"}));
    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    addressBox->setEditText("07");
    Click(*window, "addressReadButton");

    EXPECT_EQ(addressBox->currentText(), "7");
    // Nothing was taken from the unit before, so this covers every request since the start: the
    // address read, the type read and the RDEV that selects the type found.
    const auto frames = NewRequests();
    ASSERT_EQ(Commands(frames), (std::vector<std::string>{"TADR", "TDEV", "RDEV"}));
    for (const DeviceFrame &frame : frames)
        EXPECT_EQ(frame[FrameByte::Address], 7);
    EXPECT_TRUE(DeviceTypeRadio(*window, M_1Vpp)->isChecked());
    EXPECT_EQ(RowValue(*window, RowId::DType), "M_1Vpp");
    EXPECT_FALSE(RowControl(*window, RowId::Pitch, "ReadButton")->isHidden())
        << "the M_1Vpp rows are laid out";
}

// Runs on the scripted port, where a test decides the reply to each request.
class RowWindowFakeTest : public FakeWindowTest
{
};

TEST_F(RowWindowFakeTest, FailedAddressReadSendsTheTypeReadToAddressZero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Silent to the address read; any other request is echoed with the type M_Incr.
    link.driver.respond = [](const DeviceFrame &request) -> std::vector<std::uint8_t> {
        // An empty reply stands for silence, so the address read uses up all its attempts.
        if (CommandText(request) == "TADR")
            return {};
        return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request), {0, 0, 0, 1},
                                FrameByte::ReplyAck));
    };
    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    addressBox->setEditText("05");
    Click(*window, "addressReadButton");

    EXPECT_EQ(addressBox->currentText(), "- -");
    // A reference to the driver's own list, so frames.back() further down also sees requests
    // written later.
    const auto &frames = link.driver.writtenFrames;
    ASSERT_GE(frames.size(), 4u);
    // Frames 0 to 2 are the three attempts at TADR, which makes the type read the fourth. It goes
    // to address 0, not to the 5 that was typed.
    EXPECT_EQ(CommandText(frames[3]), "TDEV");
    EXPECT_EQ(frames[3][FrameByte::Address], 0);
    EXPECT_EQ(RowValue(*window, RowId::DType), "M_Incr");

    // A failed set still takes the new address as the unit's own: the stream goes there.
    link.driver.respond = nullptr;
    addressBox->setEditText("12");
    Click(*window, "addressSetButton");
    EXPECT_EQ(addressBox->currentText(), "- -");
    Click(*window, "cyclicStartButton");
    // The unit stays silent here too, but the request is recorded when written, so its address can
    // be checked without a reply.
    EXPECT_EQ(CommandText(frames.back()), "STAR");
    EXPECT_EQ(frames.back()[FrameByte::Address], 12);
}

// A refused type hides the rows of the type before it; read-all and set-all, still shown
// below them, then find no row to press.
TEST_F(RowWindowFakeTest, AfterARefusedSelectionReadAllAndSetAllSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    link.driver.respond = EchoResponder();
    Click(DeviceTypeRadio(*window, E_Incr));
    ASSERT_TRUE(DeviceTypeRadio(*window, E_Incr)->isChecked());
    link.driver.respond = nullptr; // the unit now keeps silent
    Click(DeviceTypeRadio(*window, E_SSI));
    ASSERT_FALSE(DeviceTypeRadio(*window, E_SSI)->isChecked());
    // Drops the requests of both selections, so anything found below must come from the two
    // buttons.
    link.driver.writtenFrames.clear();
    Click(*window, "readAllButton");
    Click(*window, "setAllButton");
    EXPECT_TRUE(link.driver.writtenFrames.empty());
}

} // namespace
