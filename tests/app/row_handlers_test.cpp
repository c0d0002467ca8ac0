// The rows' read and set buttons, the address buttons and read-all/set-all of the real main
// window, against the virtual unit (and the scripted port where the unit must stay silent).
#include "tests/app/form_fixture.h"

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

class RowWindowTest : public SimFormTest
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
    ASSERT_NO_FATAL_FAILURE(StartWithType(
        form->RadioButton3, {"--param", "UNI=1", "--param", "PPR=2048", "--param", "COD=0"}));
    form->Button27Click();

    const std::vector<std::string> expected = {"TDEV", "TFOR", "TPPR", "TREV", "TPRO", "TCOD",
                                               "TDST", "TUNI", "TDIR", "TDEC", "TREF", "TLIP",
                                               "TLIM", "TOFF", "TEIN", "TVER"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(form->Label21->text(), "E_SSI");
    EXPECT_EQ(form->Label34->text(), "13-25");
    EXPECT_EQ(form->Label25->text(), "2048");
    EXPECT_EQ(form->Label37->text(), "Bin");
    EXPECT_EQ(form->Label24->text(), "Inch");
    EXPECT_EQ(form->Label3->text(), "Position [inch]");
    EXPECT_EQ(form->Label27->text(), "Up");
    EXPECT_EQ(form->Label69->text(), "H1-S5");
    EXPECT_EQ(form->Label39->text(), UnknownValueText) << "Res is not an E_SSI row";
}

TEST_F(RowWindowTest, SetAllUnderMSensSetsItsNineRows)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(form->RadioButton4));
    form->Edit5->setText("-250");
    form->Button44Click();

    const auto frames = NewRequests();
    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RDIR", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(frames), expected);
    for (StatusShape *shape :
         {form->Shape14, form->Shape15, form->Shape1, form->Shape4, form->Shape6, form->Shape7,
          form->Shape8, form->Shape9, form->Shape19})
        EXPECT_TRUE(IsLime(shape)) << shape->objectName().toStdString();
    EXPECT_EQ(form->Label38->text(), "10");
    EXPECT_EQ(form->Label39->text(), "0.001");
    EXPECT_EQ(form->Label29->text(), "-250");
    EXPECT_EQ(FrameDataOf(frames[4]), (FrameData{0xFF, 0xFF, 0xFF, 0x06}));
    EXPECT_EQ(form->Shape2->brushColor(), QColor(Qt::white)) << "PPr is not an M_Sens row";
}

TEST_F(RowWindowTest, AnInvalidRowFailsAloneInSetAll)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(form->RadioButton4));
    form->ComboBox5->setEditText("down"); // Dir
    form->Button44Click();

    const std::vector<std::string> expected = {"RPIT", "RRES", "RUNI", "RREF",
                                               "RLIP", "RLIM", "ROFF", "REIN"};
    EXPECT_EQ(Commands(NewRequests()), expected);
    EXPECT_EQ(form->Shape4->brushColor(), QColor(Qt::red));
    EXPECT_EQ(form->Label27->text(), UnknownValueText);
    EXPECT_TRUE(StatusLog().Lines().contains(InvalidEntryText));
    for (StatusShape *shape :
         {form->Shape6, form->Shape7, form->Shape8, form->Shape9, form->Shape19})
        EXPECT_TRUE(IsLime(shape)) << shape->objectName().toStdString();
}

TEST_F(RowWindowTest, FormatGoesByTheItemItsTextSelects)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(form->RadioButton7)); // M_SSI: "25", "32"
    form->ComboBox7->setEditText("32");
    form->Button37Click();
    auto frames = NewRequests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(CommandText(frames[0]), "RFOR");
    EXPECT_EQ(FrameDataOf(frames[0]), (FrameData{0, 0, 0, 1}));
    EXPECT_EQ(form->Label34->text(), "25-32");
    EXPECT_TRUE(IsLime(form->Shape10));

    form->ComboBox7->setEditText("13-25"); // an E_SSI text is no M_SSI item
    form->Button37Click();
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_EQ(form->Shape10->brushColor(), QColor(Qt::red));
    EXPECT_EQ(form->Label34->text(), UnknownValueText);
}

TEST_F(RowWindowTest, RowButtonsAreConnectedToTheirHandlers)
{
    ASSERT_NO_FATAL_FAILURE(StartWithType(form->RadioButton1, {"--param", "360=1"})); // E_Incr
    form->Button45->click();
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"T360"});
    EXPECT_EQ(form->Label60->text(), "ON");
    form->Edit3->setText("12.7");
    form->Button29->click();
    EXPECT_EQ(Commands(NewRequests()), std::vector<std::string>{"RPPR"});
    EXPECT_EQ(form->Label25->text(), "12");
}

TEST_F(RowWindowTest, AddressReadIsFollowedByTheTypeReadAtTheNewAddress)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--still", "--address", "7", "--param", "DEV=2"}));
    form->ComboBox3->setEditText("07");
    form->Button6Click();

    EXPECT_EQ(form->ComboBox3->currentText(), "7");
    const auto frames = NewRequests();
    ASSERT_EQ(Commands(frames), (std::vector<std::string>{"TADR", "TDEV", "RDEV"}));
    for (const DeviceFrame &frame : frames)
        EXPECT_EQ(frame[FrameByte::Address], 7);
    EXPECT_TRUE(form->RadioButton6->isChecked());
    EXPECT_EQ(form->Label21->text(), "M_1Vpp");
    EXPECT_FALSE(form->Button24->isHidden()) << "the M_1Vpp rows are laid out";
}

class RowWindowFakeTest : public FakeFormTest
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
    form->ComboBox3->setEditText("05");
    form->Button6Click();

    EXPECT_EQ(form->ComboBox3->currentText(), AddressFailedText);
    const auto &frames = link.driver.writtenFrames;
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(CommandText(frames[3]), "TDEV");
    EXPECT_EQ(frames[3][FrameByte::Address], 0);
    EXPECT_EQ(form->Label21->text(), "M_Incr");

    link.driver.respond = nullptr;
    form->ComboBox3->setEditText("12");
    form->Button7Click();
    EXPECT_EQ(form->ComboBox3->currentText(), AddressFailedText);
    EXPECT_EQ(form->DeviceParameters().Address, 12);
}

TEST_F(RowWindowFakeTest, AfterAFailedSelectionReadAllAndSetAllSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    form->RadioButton1->setChecked(true); // the silent unit refuses it
    ASSERT_FALSE(form->RadioButton1->isChecked());
    link.driver.writtenFrames.clear();
    form->Button27Click();
    form->Button44Click();
    EXPECT_TRUE(link.driver.writtenFrames.empty());
}

TEST(RowTables, RulesAndPanelDescribeTheSameRows)
{
    for (int i = 0; i < ParameterRowIdCount; ++i) {
        const RowRule &rule = RuleOf(static_cast<ParameterRowId>(i));
        const ParameterRowDesign &design = ParameterRowTable()[i];
        EXPECT_EQ(QString::fromLatin1(rule.caption), design.caption);
        EXPECT_EQ(rule.set == SetRule::None, design.setButton.isEmpty()) << rule.caption;
    }
}

} // namespace
