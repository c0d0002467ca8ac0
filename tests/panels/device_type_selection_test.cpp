#include "form_fixture.h"
#include "parameter_commands.h"

namespace {

int ShownRows(const TForm1 &form)
{
    int shown = 0;
    for (const ParameterRow &row : form.parameterPanel.rows)
        shown += !row.readButton->isHidden();
    return shown;
}

int CheckedRadios(const TForm1 &form)
{
    int checked = 0;
    for (const QRadioButton *radio : form.deviceTypeControls.radioOfType)
        checked += radio->isChecked();
    return checked;
}

bool PositionControlsEnabled(const TForm1 &form)
{
    return form.GroupBox2->isEnabled() && form.Panel2->isEnabled();
}

// A unit that answers every read with `reportedType` and echoes every set.
FakeSerialDriver::Responder UnitReporting(std::int32_t reportedType)
{
    return [reportedType](const DeviceFrame &request) {
        if (request[FrameByte::Command] == 'T')
            return Bytes(ReplyFrame(request[FrameByte::Address], "TDEV", reportedType));
        return EchoResponder()(request);
    };
}

std::vector<std::string> SentCommands(const FakeSerialDriver &driver)
{
    std::vector<std::string> commands;
    for (const DeviceFrame &frame : driver.writtenFrames) {
        const CommandCode code = CommandOf(frame);
        commands.emplace_back(code.begin(), code.end());
    }
    return commands;
}

using DeviceTypeSimTest = SimFormTest;

TEST_F(DeviceTypeSimTest, ConfirmedTypeShowsItsRowsAndEnablesThePositionControls)
{
    StartOnSim({"--address", "0"});
    form->RadioButton3->click(); // E_SSI
    EXPECT_TRUE(form->RadioButton3->isChecked());
    EXPECT_EQ(DeviceParameters.Type, E_SSI);
    EXPECT_EQ(form->Label21->text(), "E_SSI");
    EXPECT_EQ(ShownRows(*form), 16);
    EXPECT_EQ(form->GroupBox3->height(), 466);
    EXPECT_EQ(form->GroupBox4->height(), 466);
    EXPECT_FALSE(form->GroupBox3->isHidden());
    EXPECT_TRUE(PositionControlsEnabled(*form));
    EXPECT_EQ(StatusLog().Lines().back(), "Setting Device type\t...   OK");
    ASSERT_TRUE(sim->WaitForReceived(1));
    EXPECT_EQ(FrameHex(sim->Received().back()),
              FrameHex(BuildFrame(0, MakeCommand("RDEV"), ValueToData(E_SSI))));

    // M_SSI next: the Format list is refilled, a typed editor value survives.
    form->Edit10->setText("1000");
    form->RadioButton7->click();
    EXPECT_EQ(form->Label21->text(), "M_SSI");
    EXPECT_EQ(form->ComboBox7->count(), 2);
    EXPECT_EQ(form->ComboBox7->itemText(0), "25");
    EXPECT_EQ(form->ComboBox7->itemText(1), "32");
    EXPECT_EQ(form->ComboBox7->currentText(), "25");
    EXPECT_EQ(form->Edit10->text(), "1000");
    EXPECT_EQ(ShownRows(*form), 13);

    form->RadioButton3->click();
    EXPECT_EQ(form->ComboBox7->itemText(0), "13-25");
    EXPECT_EQ(form->ComboBox7->itemText(1), "25-32");
    EXPECT_EQ(form->ComboBox7->currentText(), "13-25");
}

TEST_F(DeviceTypeSimTest, WrongEchoRefusesTheType)
{
    StartOnSim({"--fault", "bad-echo=RDEV"});
    form->RadioButton1->click(); // E_Incr
    EXPECT_EQ(CheckedRadios(*form), 0);
    EXPECT_EQ(ShownRows(*form), 0);
    EXPECT_FALSE(PositionControlsEnabled(*form));
    EXPECT_EQ(DeviceParameters.Type, E_Incr);
    EXPECT_EQ(form->Label21->text(), "_ _ _");
    const QStringList &lines = StatusLog().Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Data bytes Error");
    EXPECT_EQ(lines.back(), "Setting Device type\t...   FAIL");
}

class DeviceTypeFakeTest : public FakeFormTest
{
protected:
    void SetUp() override
    {
        FakeFormTest::SetUp();
        Start();
        link.driver.respond = EchoResponder();
    }
};

TEST_F(DeviceTypeFakeTest, SilentUnitAfterASelectionLeavesEmptyGroupsAtTheirHeight)
{
    form->RadioButton3->click(); // E_SSI
    ASSERT_EQ(form->GroupBox3->height(), 466);
    form->Label25->setText("4096");
    form->Shape2->setBrushColor(Qt::green);

    link.driver.respond = nullptr;
    StatusLog().Clear();
    form->RadioButton7->click(); // M_SSI
    EXPECT_EQ(CheckedRadios(*form), 0);
    EXPECT_EQ(ShownRows(*form), 0);
    EXPECT_EQ(DeviceParameters.Type, M_SSI);
    EXPECT_EQ(form->Label21->text(), "_ _ _");
    EXPECT_EQ(form->Label25->text(), "_ _ _");
    EXPECT_EQ(form->Shape2->brushColor(), QColor(Qt::white));
    EXPECT_FALSE(PositionControlsEnabled(*form));
    for (QGroupBox *group : {form->GroupBox3, form->GroupBox4}) {
        EXPECT_FALSE(group->isHidden());
        EXPECT_EQ(group->height(), 466);
    }
    EXPECT_FALSE(form->Button27->isHidden());
    EXPECT_FALSE(form->Button44->isHidden());
    EXPECT_FALSE(form->Label57->isHidden());
    EXPECT_EQ(StatusLog().Lines(),
              QStringList({"Invalid frame length", "Invalid frame length", "Invalid frame length",
                           "Serial Communication Error", "Setting Device type\t...   FAIL"}));

    // The refused radio is unchecked, so clicking it again selects again.
    link.driver.respond = EchoResponder();
    form->RadioButton7->click();
    EXPECT_TRUE(form->RadioButton7->isChecked());
    EXPECT_EQ(ShownRows(*form), 13);
    EXPECT_EQ(form->GroupBox3->height(), 394);
}

TEST_F(DeviceTypeFakeTest, ClickingTheCheckedRadioSendsNothing)
{
    form->RadioButton1->click();
    ASSERT_TRUE(form->RadioButton1->isChecked());
    const std::size_t sent = link.driver.writtenFrames.size();
    form->RadioButton1->click();
    EXPECT_EQ(link.driver.writtenFrames.size(), sent);
    EXPECT_TRUE(form->RadioButton1->isChecked());
}

TEST_F(DeviceTypeFakeTest, ReportedTypeIsSelectedThroughItsRadio)
{
    form->RadioButton1->click(); // E_Incr
    link.driver.writtenFrames.clear();
    link.driver.respond = UnitReporting(M_1Vpp);
    SelectDeviceTypeFromReport(form->deviceTypeControls);
    EXPECT_EQ(SentCommands(link.driver), std::vector<std::string>({"TDEV", "RDEV"}));
    EXPECT_EQ(FrameDataOf(link.driver.writtenFrames.back()), ValueToData(M_1Vpp));
    EXPECT_TRUE(form->RadioButton6->isChecked());
    EXPECT_FALSE(form->RadioButton1->isChecked());
    EXPECT_EQ(form->Label21->text(), "M_1Vpp");
    EXPECT_EQ(ShownRows(*form), 12);

    // The type already checked: only the read goes out; the label is written again.
    link.driver.writtenFrames.clear();
    form->Label21->setText("stale");
    SelectDeviceTypeFromReport(form->deviceTypeControls);
    EXPECT_EQ(SentCommands(link.driver), std::vector<std::string>({"TDEV"}));
    EXPECT_EQ(form->Label21->text(), "M_1Vpp");
    EXPECT_EQ(ShownRows(*form), 12);

    // A code no type has: nothing changes.
    link.driver.respond = UnitReporting(9);
    SelectDeviceTypeFromReport(form->deviceTypeControls);
    EXPECT_TRUE(form->RadioButton6->isChecked());
    EXPECT_EQ(form->Label21->text(), "M_1Vpp");
}

TEST_F(DeviceTypeFakeTest, FailedReportUnchecksTheRadiosButKeepsTheRows)
{
    form->RadioButton2->click(); // E_1Vpp
    link.driver.respond = nullptr;
    SelectDeviceTypeFromReport(form->deviceTypeControls);
    EXPECT_EQ(CheckedRadios(*form), 0);
    EXPECT_EQ(form->Label21->text(), "_ _ _");
    EXPECT_EQ(ShownRows(*form), 14);
    EXPECT_TRUE(PositionControlsEnabled(*form));
    EXPECT_EQ(StatusLog().Lines().back(), "Reading Device type...   FAIL");
}

TEST_F(DeviceTypeFakeTest, ReportedTypeTheUnitThenRefusesStillNamesIt)
{
    form->RadioButton1->click();
    // Reads answer M_SSI, sets get no answer.
    link.driver.respond = [](const DeviceFrame &request) {
        return request[FrameByte::Command] == 'T'
                   ? Bytes(ReplyFrame(request[FrameByte::Address], "TDEV", M_SSI))
                   : std::vector<std::uint8_t>{};
    };
    SelectDeviceTypeFromReport(form->deviceTypeControls);
    EXPECT_EQ(CheckedRadios(*form), 0);
    EXPECT_EQ(ShownRows(*form), 0);
    EXPECT_EQ(DeviceParameters.Type, M_SSI);
    EXPECT_EQ(form->Label21->text(), "M_SSI");
}

} // namespace
