/*
 * Checks what the panel does when a device type is chosen, by a click or from the type the unit
 * reports. Checking a radio runs SelectDeviceType, which sends RDEV; a good echo shows the type's
 * rows and enables the position controls, while a refusal unchecks the radio and hides the rows.
 * SelectDeviceTypeFromReport reads TDEV first and joins the same path by checking the matching
 * radio. The first tests talk to the simulated unit, the later ones to a fake driver whose
 * `respond` function is swapped to change the unit's behaviour.
 */
#include "tests/panels/panel_fixture.h"

namespace {

int ShownRows(const DeviceTypePanel &widgets)
{
    int shown = 0;
    // The window is never shown, so isVisible would be false for the whole panel; isHidden tells
    // whether the widget itself was hidden. Each row has a Read button, so counting those counts
    // the rows.
    for (const ParameterRow &row : widgets.panel.rows)
        shown += !row.readButton->isHidden();
    return shown;
}

int CheckedRadios(const DeviceTypePanel &widgets)
{
    int checked = 0;
    for (const QRadioButton *radio : widgets.controls.radioOfType)
        checked += radio->isChecked();
    return checked;
}

bool PositionControlsEnabled(const DeviceTypePanel &widgets)
{
    return widgets.positionGroup->isEnabled() && widgets.positionPanel->isEnabled();
}

// A unit that answers every read with `reportedType` and echoes every set.
FakeSerialDriver::Responder UnitReporting(std::int32_t reportedType)
{
    return [reportedType](const DeviceFrame &request) {
        // Reads start with T and sets with R, as in TDEV and RDEV. The reply is named TDEV
        // whichever read came in, which fits because that is the only read sent here.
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

using DeviceTypeSimTest = PanelSimTest;

TEST_F(DeviceTypeSimTest, ConfirmedTypeShowsItsRowsAndEnablesThePositionControls)
{
    StartOnSim({"--address", "0"});
    QComboBox *format = widgets.EditorOf<QComboBox>(RowId::Format);
    QLineEdit *steps = widgets.EditorOf<QLineEdit>(RowId::Steps);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(steps, nullptr);

    widgets.Radio(E_SSI)->click();
    EXPECT_TRUE(widgets.Radio(E_SSI)->isChecked());
    EXPECT_EQ(DeviceParameters.Type, E_SSI);
    EXPECT_EQ(widgets.TypeLabel()->text(), "E_SSI");
    EXPECT_EQ(ShownRows(widgets), 16);
    EXPECT_EQ(widgets.readGroup->height(), 466);
    EXPECT_EQ(widgets.setGroup->height(), 466);
    EXPECT_FALSE(widgets.readGroup->isHidden());
    EXPECT_TRUE(PositionControlsEnabled(widgets));
    EXPECT_EQ(StatusLog().Lines().back(), "Setting Device type\t...   OK");
    // The unit runs as its own process, so the test waits until it has recorded the frame before
    // looking at the last one.
    ASSERT_TRUE(sim->WaitForReceived(1));
    EXPECT_EQ(FrameHex(sim->Received().back()),
              FrameHex(BuildFrame(0, MakeCommand("RDEV"), ValueToData(E_SSI))));

    // M_SSI next: the Format list is refilled, a typed editor value survives.
    steps->setText("1000");
    // Steps is a row of M_SSI alone, so its text was set while the editor was hidden and must
    // still be there once the row appears.
    widgets.Radio(M_SSI)->click();
    EXPECT_EQ(widgets.TypeLabel()->text(), "M_SSI");
    EXPECT_EQ(format->count(), 2);
    EXPECT_EQ(format->itemText(0), "25");
    EXPECT_EQ(format->itemText(1), "32");
    EXPECT_EQ(format->currentText(), "25");
    EXPECT_EQ(steps->text(), "1000");
    EXPECT_EQ(ShownRows(widgets), 13);

    widgets.Radio(E_SSI)->click();
    EXPECT_EQ(format->itemText(0), "13-25");
    EXPECT_EQ(format->itemText(1), "25-32");
    EXPECT_EQ(format->currentText(), "13-25");
}

TEST_F(DeviceTypeSimTest, WrongEchoRefusesTheType)
{
    StartOnSim({"--fault", "bad-echo=RDEV"});
    widgets.Radio(E_Incr)->click();
    EXPECT_EQ(CheckedRadios(widgets), 0);
    EXPECT_EQ(ShownRows(widgets), 0);
    EXPECT_FALSE(PositionControlsEnabled(widgets));
    // The record takes the chosen type even though the unit refused it, so DeviceParameters.Type
    // alone does not tell whether a type is confirmed; the checked radio does.
    EXPECT_EQ(DeviceParameters.Type, E_Incr);
    EXPECT_EQ(widgets.TypeLabel()->text(), "_ _ _");
    const QStringList &lines = StatusLog().Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Data bytes Error");
    EXPECT_EQ(lines.back(), "Setting Device type\t...   FAIL");
}

// On an open port, a unit that echoes every request.
class DeviceTypeFakeTest : public PanelFakeTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(link.OpenFakePort(), 0u);
        link.driver.respond = EchoResponder();
    }
};

TEST_F(DeviceTypeFakeTest, SilentUnitAfterASelectionLeavesEmptyGroupsAtTheirHeight)
{
    ParameterRow &ppr = widgets.Row(RowId::PPr);
    widgets.Radio(E_SSI)->click();
    ASSERT_EQ(widgets.readGroup->height(), 466);
    ppr.valueLabel->setText("4096");
    ppr.statusShape->setBrushColor(Qt::green);

    link.driver.respond = nullptr;
    StatusLog().Clear();
    widgets.Radio(M_SSI)->click();
    EXPECT_EQ(CheckedRadios(widgets), 0);
    EXPECT_EQ(ShownRows(widgets), 0);
    EXPECT_EQ(DeviceParameters.Type, M_SSI);
    EXPECT_EQ(widgets.TypeLabel()->text(), "_ _ _");
    EXPECT_EQ(ppr.valueLabel->text(), "_ _ _");
    EXPECT_EQ(ppr.statusShape->brushColor(), QColor(Qt::white));
    EXPECT_FALSE(PositionControlsEnabled(widgets));
    for (QGroupBox *group : {widgets.readGroup, widgets.setGroup}) {
        EXPECT_FALSE(group->isHidden());
        // A refusal hides the rows but does not lay them out again, so the groups keep the 466 of
        // E_SSI.
        EXPECT_EQ(group->height(), 466);
    }
    EXPECT_FALSE(widgets.panel.readAllButton->isHidden());
    EXPECT_FALSE(widgets.panel.setAllButton->isHidden());
    EXPECT_FALSE(widgets.panel.footnote->isHidden());
    EXPECT_EQ(StatusLog().Lines(),
              QStringList({"Invalid frame length", "Invalid frame length", "Invalid frame length",
                           "Serial Communication Error", "Setting Device type\t...   FAIL"}));

    // The refused radio is unchecked, so clicking it again selects again.
    link.driver.respond = EchoResponder();
    widgets.Radio(M_SSI)->click();
    EXPECT_TRUE(widgets.Radio(M_SSI)->isChecked());
    EXPECT_EQ(ShownRows(widgets), 13);
    // This time the layout runs: three rows fewer than E_SSI, at 24 pixels each, take 466 down to
    // 394.
    EXPECT_EQ(widgets.readGroup->height(), 394);
}

TEST_F(DeviceTypeFakeTest, ReportedTypeIsSelectedThroughItsRadio)
{
    widgets.Radio(E_Incr)->click();
    // Drops the click's RDEV frame, so that the list below holds only what the report sends.
    link.driver.writtenFrames.clear();
    link.driver.respond = UnitReporting(M_1Vpp);
    SelectDeviceTypeFromReport(widgets.controls, client, DeviceParameters, widgets.address);
    EXPECT_EQ(SentCommands(link.driver), std::vector<std::string>({"TDEV", "RDEV"}));
    EXPECT_EQ(FrameDataOf(link.driver.writtenFrames.back()), ValueToData(M_1Vpp));
    EXPECT_TRUE(widgets.Radio(M_1Vpp)->isChecked());
    EXPECT_FALSE(widgets.Radio(E_Incr)->isChecked());
    EXPECT_EQ(widgets.TypeLabel()->text(), "M_1Vpp");
    EXPECT_EQ(ShownRows(widgets), 12);

    // The type already checked: only the read goes out; the label is written again.
    link.driver.writtenFrames.clear();
    widgets.TypeLabel()->setText("stale");
    // QRadioButton emits toggled only when its state changes, so checking M_1Vpp again does not
    // run the selection and no RDEV follows.
    SelectDeviceTypeFromReport(widgets.controls, client, DeviceParameters, widgets.address);
    EXPECT_EQ(SentCommands(link.driver), std::vector<std::string>({"TDEV"}));
    EXPECT_EQ(widgets.TypeLabel()->text(), "M_1Vpp");
    EXPECT_EQ(ShownRows(widgets), 12);

    // A code no type has: nothing changes.
    link.driver.respond = UnitReporting(9);
    // Type codes run from 0 to 6, so 9 has no radio to check; the read succeeds and the earlier
    // choice stays.
    SelectDeviceTypeFromReport(widgets.controls, client, DeviceParameters, widgets.address);
    EXPECT_TRUE(widgets.Radio(M_1Vpp)->isChecked());
    EXPECT_EQ(widgets.TypeLabel()->text(), "M_1Vpp");
}

TEST_F(DeviceTypeFakeTest, FailedReportUnchecksTheRadiosButKeepsTheRows)
{
    widgets.Radio(E_1Vpp)->click();
    link.driver.respond = nullptr;
    SelectDeviceTypeFromReport(widgets.controls, client, DeviceParameters, widgets.address);
    EXPECT_EQ(CheckedRadios(widgets), 0);
    EXPECT_EQ(widgets.TypeLabel()->text(), "_ _ _");
    // Only the read failed and no selection ran, so E_1Vpp keeps its 14 rows. Unchecking its radio
    // emits toggled(false), which the panel's handler ignores.
    EXPECT_EQ(ShownRows(widgets), 14);
    EXPECT_TRUE(PositionControlsEnabled(widgets));
    EXPECT_EQ(StatusLog().Lines().back(), "Reading Device type...   FAIL");
}

TEST_F(DeviceTypeFakeTest, ReportedTypeTheUnitThenRefusesStillNamesIt)
{
    widgets.Radio(E_Incr)->click();
    // Reads answer M_SSI, sets get no answer.
    link.driver.respond = [](const DeviceFrame &request) {
        return request[FrameByte::Command] == 'T'
                   ? Bytes(ReplyFrame(request[FrameByte::Address], "TDEV", M_SSI))
                   : std::vector<std::uint8_t>{};
    };
    SelectDeviceTypeFromReport(widgets.controls, client, DeviceParameters, widgets.address);
    EXPECT_EQ(CheckedRadios(widgets), 0);
    EXPECT_EQ(ShownRows(widgets), 0);
    EXPECT_EQ(DeviceParameters.Type, M_SSI);
    // A refused selection resets the label to "_ _ _", as in the silent-unit test, so the name
    // seen here is written after it, from the type the unit reported.
    EXPECT_EQ(widgets.TypeLabel()->text(), "M_SSI");
}

} // namespace
