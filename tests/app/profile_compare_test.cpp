// "Unit profile..." in the window: a unit compared with another unit on the line, the
// differences taken one by one; profiles created without a unit.
#include "app/profile_dialog.h"
#include "app/profile_editor.h"
#include "tests/app/window_fixture.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>

namespace {

QString CodeOfRow(const ProfileDialog &dialog, int row)
{
    return dialog.Table->item(row, ProfileDialog::ParameterColumn)
        ->data(ProfileDialog::CodeRole)
        .toString();
}

class ProfileCompareTest : public SimWindowTest
{
};

TEST_F(ProfileCompareTest, UnitToUnitWithTwoRowsUncheckedAppliesOnlyTheRest)
{
    // Unit 2 differs from unit 1 in four parameters.
    StartOnSim({"--unit", "1:E_SSI", "--unit", "2:E_SSI", "--param", "2:UNI=1", "--param",
                "2:PPR=1000", "--param", "2:DIR=1", "--param", "2:PRO=1"});
    Find<QComboBox>(*window, "addressBox")->setEditText("01");
    QStringList offered, results;
    std::size_t framesBefore = 0;
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        dialog->ShowErrorBox = [](const QString &error) { ADD_FAILURE() << error.toStdString(); };
        Find<QSpinBox>(*dialog, "compareAddressBox")->setValue(2);
        Click(*dialog, "compareUnitButton");
        EXPECT_EQ(dialog->Table->horizontalHeaderItem(ProfileDialog::FileColumn)->text(),
                  "Unit 02");
        for (int row = 0; row < dialog->Table->rowCount(); ++row)
            if (const QCheckBox *box = dialog->ApplyBox(row)) {
                EXPECT_TRUE(box->isChecked()) << "every difference is taken at first";
                offered << CodeOfRow(*dialog, row) + "=" +
                               dialog->Table->item(row, ProfileDialog::FileColumn)->text();
            }
        Click(*dialog, "applyBoxDIR");
        Click(*dialog, "applyBoxPRO");
        sim->Sync();
        framesBefore = sim->Received().size();
        Click(*dialog, "applyProfileButton");
        for (int row = 0; row < dialog->Table->rowCount(); ++row)
            if (dialog->ApplyBox(row))
                results << CodeOfRow(*dialog, row) + ": " +
                               dialog->Table->item(row, ProfileDialog::ResultColumn)->text();
        Click(*dialog, "closeProfileButton");
        return true;
    });
    Click(*window, "profileButton");

    offered.sort();
    results.sort();
    EXPECT_EQ(offered.join(" | "), "DIR=Down | PPR=1000 | PRO=Tree | UNI=Inch");
    EXPECT_EQ(results.join(" | "), "DIR: left as it is | PPR: set, verified | "
                                   "PRO: left as it is | UNI: set, verified");
    // On the wire: sets of the two checked parameters only, to unit 1, each read back.
    ASSERT_TRUE(sim->Sync());
    QStringList sets, reads;
    const std::vector<DeviceFrame> received = sim->Received();
    for (std::size_t i = framesBefore; i < received.size(); ++i) {
        const CommandCode command = CommandOf(received[i]);
        const QString text = QString::fromLatin1(command.data(), 4);
        EXPECT_EQ(received[i][FrameByte::Address], 1) << text.toStdString();
        (text.startsWith('R') ? sets : reads) << text;
    }
    sets.sort();
    EXPECT_EQ(sets.join(' '), "RPPR RUNI");
    EXPECT_EQ(reads.count("TDIR") + reads.count("TPRO"), 0) << reads.join(' ').toStdString();
    EXPECT_GE(reads.count("TPPR"), 2)
        << "read before and back after: " << reads.join(' ').toStdString();
}

class ProfileWithoutUnitTest : public FakeWindowTest
{
};

TEST_F(ProfileWithoutUnitTest, WithThePortClosedProfilesAreCreatedButNoUnitJobRuns)
{
    bool editorShown = false;
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        EXPECT_FALSE(Find(*dialog, "saveUnitButton")->isEnabled());
        EXPECT_FALSE(Find(*dialog, "compareFileButton")->isEnabled());
        EXPECT_FALSE(Find(*dialog, "compareUnitButton")->isEnabled());
        dialog->DeviceTypeDialog = [] { return std::optional<int>(E_SSI); };
        WhileModal([&] {
            auto *editor = dialog->findChild<ProfileEditor *>();
            if (!editor || !editor->isVisible())
                return false;
            editorShown = true;
            EXPECT_EQ(Find<QComboBox>(*editor, "profileTypeBox")->currentText(), "E_SSI");
            Find<QLineEdit>(*editor, "profileValuePPR"); // E_SSI rows
            editor->DiscardChangesDialog = [] { return true; };
            Click(*editor, "closeProfileEditorButton");
            return true;
        });
        Click(*dialog, "newProfileButton");
        Click(*dialog, "closeProfileButton");
        return true;
    });
    Click(*window, "profileButton");
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(link.driver.writtenFrames.empty()) << "nothing went to a port";
}

} // namespace
