// The rows' read and set buttons, the address buttons and read-all/set-all of the real main
// window, against the virtual unit (and the scripted port where the unit must stay silent).
#include "tests/app/window_fixture.h"

#include "params/row_rules.h"

#include <string>

namespace {

std::string CommandText(const DeviceFrame &frame)
{
    return std::string(frame.begin() + FrameByte::Command, frame.begin() + FrameByte::Ack);
}

std::vector<std::string> Commands(const std::vector<DeviceFrame> &frames)
{
    std::vector<std::string> commands;
    for (const DeviceFrame &frame : frames)
        commands.push_back(CommandText(frame));
    return commands;
}

bool IsLime(const StatusShape *shape)
{
    return shape->brushColor() == QColor(Qt::green);
}

class RowWindowTest : public SimWindowTest
{
protected:
    // Starts on the unit and checks `radio`, which selects its device type.
    void StartWithType(QRadioButton *radio, QStringList arguments = {})
    {
        ASSERT_NO_FATAL_FAILURE(StartOnSim(arguments << "--still"));
        radio->setChecked(true);
        ASSERT_EQ(StatusLog().Lines().back(), "Setting Device type\t...   OK");
        NewRequests();
    }
    // The frames the unit has read since the last look.
    std::vector<DeviceFrame> NewRequests()
    {
        EXPECT_TRUE(sim->Sync());
        const auto all = sim->Received();
        std::vector<DeviceFrame> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    std::size_t seen = 0;
};

TEST_F(RowWindowTest, ReadAllUnderESsiReadsTheSixteenRowsInItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWithType(window->deviceTypeRadio(E_SSI),
                      {"--param", "UNI=1", "--param", "PPR=2048", "--param", "COD=0"}));
    window->onReadAllClicked();

    const std::vector<std::string> expected = {"TDEV", "TFOR", "TPPR", "TREV", "TPRO", "TCOD",
                                               "TDST", "TUNI", "TDIR", "TDEC", "TREF", "TLIP",
                                               "TLIM", "TOFF", "TEIN", "TVER"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(window->row(RowId::DType).valueLabel->text(), "E_SSI");
    EXPECT_EQ(window->row(RowId::Format).valueLabel->text(), "13-25");
    EXPECT_EQ(window->row(RowId::PPr).valueLabel->text(), "2048");
    EXPECT_EQ(window->row(RowId::Code).valueLabel->text(), "Bin");
    EXPECT_EQ(window->row(RowId::Unit).valueLabel->text(), "Inch");
    EXPECT_EQ(window->positionCaption->text(), "Position [inch]");
    EXPECT_EQ(window->row(RowId::Dir).valueLabel->text(), "Up");
    EXPECT_EQ(window->row(RowId::SwVers).valueLabel->text(), "H1-S5");
    EXPECT_EQ(window->row(RowId::Res).valueLabel->text(), UnknownValueText)
        << "Res is not an E_SSI row";
}

TEST_F(RowWindowTest, SetAllUnderMSensSetsItsNineRows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(window->deviceTypeRadio(M_Sens)));
    window->row(RowId::Preset).textEditor()->setText("-250");
    window->onSetAllClicked();

    const auto frames = NewRequests();
    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RDIR", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(frames), expected);
    for (StatusShape *shape :
         {window->row(RowId::Pitch).statusShape, window->row(RowId::Res).statusShape,
          window->row(RowId::Unit).statusShape, window->row(RowId::Dir).statusShape,
          window->row(RowId::Preset).statusShape, window->row(RowId::LimitP).statusShape,
          window->row(RowId::LimitN).statusShape, window->row(RowId::Offset).statusShape,
          window->row(RowId::EnableIn).statusShape})
        EXPECT_TRUE(IsLime(shape)) << shape->objectName().toStdString();
    EXPECT_EQ(window->row(RowId::Pitch).valueLabel->text(), "10");
    EXPECT_EQ(window->row(RowId::Res).valueLabel->text(), "0.001");
    EXPECT_EQ(window->row(RowId::Preset).valueLabel->text(), "-250");
    EXPECT_EQ(FrameDataOf(frames[4]), (FrameData{0xFF, 0xFF, 0xFF, 0x06}));
    EXPECT_EQ(window->row(RowId::PPr).statusShape->brushColor(), QColor(Qt::white))
        << "PPr is not an M_Sens row";
}

TEST_F(RowWindowTest, AnInvalidRowFailsAloneInSetAll)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(window->deviceTypeRadio(M_Sens)));
    window->row(RowId::Dir).listEditor()->setEditText("down"); // Dir
    window->onSetAllClicked();

    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(window->row(RowId::Dir).statusShape->brushColor(), QColor(Qt::red));
    EXPECT_EQ(window->row(RowId::Dir).valueLabel->text(), UnknownValueText);
    EXPECT_TRUE(StatusLog().Lines().contains(InvalidEntryText));
    for (StatusShape *shape :
         {window->row(RowId::Preset).statusShape, window->row(RowId::LimitP).statusShape,
          window->row(RowId::LimitN).statusShape, window->row(RowId::Offset).statusShape,
          window->row(RowId::EnableIn).statusShape})
        EXPECT_TRUE(IsLime(shape)) << shape->objectName().toStdString();
}

TEST_F(RowWindowTest, FormatGoesByTheItemItsTextSelects)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(window->deviceTypeRadio(M_SSI))); // M_SSI: "25", "32"
    window->row(RowId::Format).listEditor()->setEditText("32");
    window->onRowSetClicked(RowId::Format);
    auto frames = NewRequests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(CommandText(frames[0]), "RFOR");
    EXPECT_EQ(FrameDataOf(frames[0]), (FrameData{0, 0, 0, 1}));
    EXPECT_EQ(window->row(RowId::Format).valueLabel->text(), "25-32");
    EXPECT_TRUE(IsLime(window->row(RowId::Format).statusShape));

    window->row(RowId::Format).listEditor()->setEditText("13-25"); // an E_SSI text is no M_SSI item
    window->onRowSetClicked(RowId::Format);
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_EQ(window->row(RowId::Format).statusShape->brushColor(), QColor(Qt::red));
    EXPECT_EQ(window->row(RowId::Format).valueLabel->text(), UnknownValueText);
}

TEST_F(RowWindowTest, RowButtonsAreConnectedToTheirHandlers)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWithType(window->deviceTypeRadio(E_Incr), {"--param", "360=1"})); // E_Incr
    window->row(RowId::Mod360).readButton->click();
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"T360"});
    EXPECT_EQ(window->row(RowId::Mod360).valueLabel->text(), "ON");
    window->row(RowId::PPr).textEditor()->setText("12.7");
    window->row(RowId::PPr).setButton->click();
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"RPPR"});
    EXPECT_EQ(window->row(RowId::PPr).valueLabel->text(), "12");
}

TEST_F(RowWindowTest, AddressReadIsFollowedByTheTypeReadAtTheNewAddress)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--still", "--address", "7", "--param", "DEV=2"}));
    window->addressBox->setEditText("07");
    window->onAddressReadClicked();

    EXPECT_EQ(window->addressBox->currentText(), "7");
    const auto frames = NewRequests();
    ASSERT_EQ(Commands(frames), (std::vector<std::string>{"TADR", "TDEV", "RDEV"}));
    for (const DeviceFrame &frame : frames)
        EXPECT_EQ(frame[FrameByte::Address], 7);
    EXPECT_TRUE(window->deviceTypeRadio(M_1Vpp)->isChecked());
    EXPECT_EQ(window->row(RowId::DType).valueLabel->text(), "M_1Vpp");
    EXPECT_FALSE(window->row(RowId::Pitch).readButton->isHidden())
        << "the M_1Vpp rows are laid out";
}

class RowWindowFakeTest : public FakeWindowTest
{
};

TEST_F(RowWindowFakeTest, FailedAddressReadSendsTheTypeReadToAddressZero)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Silent to the address read; any other request is echoed with the type M_Incr.
    link.driver.respond = [](const DeviceFrame &request) -> std::vector<std::uint8_t> {
        if (CommandText(request) == "TADR")
            return {};
        return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request), {0, 0, 0, 1},
                                FrameByte::ReplyAck));
    };
    window->addressBox->setEditText("05");
    window->onAddressReadClicked();

    EXPECT_EQ(window->addressBox->currentText(), AddressFailedText);
    const auto &frames = link.driver.writtenFrames;
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(CommandText(frames[3]), "TDEV");
    EXPECT_EQ(frames[3][FrameByte::Address], 0);
    EXPECT_EQ(window->row(RowId::DType).valueLabel->text(), "M_Incr");

    link.driver.respond = nullptr;
    window->addressBox->setEditText("12");
    window->onAddressSetClicked();
    EXPECT_EQ(window->addressBox->currentText(), AddressFailedText);
    EXPECT_EQ(window->DeviceParameters().Address, 12);
}

TEST_F(RowWindowFakeTest, AfterAFailedSelectionReadAllAndSetAllSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    window->deviceTypeRadio(E_Incr)->setChecked(true); // the silent unit refuses it
    ASSERT_FALSE(window->deviceTypeRadio(E_Incr)->isChecked());
    link.driver.writtenFrames.clear();
    window->onReadAllClicked();
    window->onSetAllClicked();
    EXPECT_TRUE(link.driver.writtenFrames.empty());
}

} // namespace
