/*
 * Checks where the parameter rows stand for the seven device types and what hiding them resets.
 * The expected positions are in two tables indexed by type code: `rowTops` for the single rows,
 * `typeLayouts` for what lies below them and the group height. The first test switches types with
 * HideParameterRows followed by LayoutParameterRows and compares the real widgets with the tables;
 * the second looks at what hiding alone clears and what it leaves.
 */
#include "tests/panels/panel_fixture.h"

#include <map>

namespace {

// The row tops of every device type, in the order M_Sens, M_Incr, M_1Vpp, M_SSI, E_Incr,
// E_1Vpp, E_SSI; -1 where the type does not show the row.
const std::map<RowId, std::array<int, 7>> rowTops = {
    {RowId::DType, {32, 32, 32, 32, 32, 32, 32}},
    {RowId::Format, {-1, -1, -1, 56, -1, -1, 56}},
    {RowId::PPr, {-1, -1, -1, -1, 56, 56, 80}},
    {RowId::NTurns, {-1, -1, -1, -1, -1, -1, 104}},
    {RowId::DistR, {-1, -1, -1, -1, 80, 80, 128}},
    {RowId::Prtcl, {-1, -1, -1, -1, -1, -1, 152}},
    {RowId::Steps, {-1, -1, -1, 80, -1, -1, -1}},
    {RowId::Pitch, {56, -1, 56, -1, -1, -1, -1}},
    {RowId::Res, {80, 56, 80, 104, -1, -1, -1}},
    {RowId::Code, {-1, -1, -1, 128, -1, -1, 176}},
    {RowId::Mod360, {-1, -1, -1, -1, 104, 104, -1}},
    {RowId::Unit, {104, 80, 104, 152, 128, 128, 200}},
    {RowId::Enable0, {-1, 104, 128, -1, 152, 152, -1}},
    {RowId::Dir, {128, 128, 152, 176, 176, 176, 224}},
    {RowId::Decimals, {-1, -1, -1, -1, 200, 200, 248}},
    {RowId::Preset, {152, 152, 176, 200, 224, 224, 272}},
    {RowId::LimitP, {176, 176, 200, 224, 248, 248, 296}},
    {RowId::LimitN, {200, 200, 224, 248, 272, 272, 320}},
    {RowId::Offset, {224, 224, 248, 272, 296, 296, 344}},
    {RowId::EnableIn, {248, 248, 272, 296, 320, 320, 368}},
    {RowId::SwVers, {272, 272, 296, 320, 344, 344, 392}},
};

struct TypeLayout
{
    int buttonsTop, footnoteTop, groupHeight, rowCount;
    QStringList formatItems;
};
// Indexed by type code, in the column order of `rowTops`. Rows start at 32 and are 24 apart, so
// the buttons stand at 32 + 24 * rowCount, with the footnote 30 and the group's end 50 below that.
// E_SSI with 16 rows gives 416, 446 and 466. Adding a row to a type moves all of these.
const TypeLayout typeLayouts[7] = {
    {296, 326, 346, 11, {}},
    {296, 326, 346, 11, {}},
    {320, 350, 370, 12, {}},
    {344, 374, 394, 13, {"25", "32"}},
    {368, 398, 418, 14, {}},
    {368, 398, 418, 14, {}},
    {416, 446, 466, 16, {"13-25", "25-32"}},
};

QStringList ItemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

using ParameterLayoutTest = PanelFakeTest;

TEST_F(ParameterLayoutTest, EachDeviceTypeStacksItsRowsAndFitsTheGroups)
{
    ParameterPanel &panel = widgets.panel;
    QComboBox *format = widgets.EditorOf<QComboBox>(RowId::Format);
    ASSERT_NE(format, nullptr);
    // Every type after every other, as a technician switching types would.
    for (int type : {6, 0, 1, 2, 3, 4, 5, 6, 3}) {
        SCOPED_TRACE("device type " + std::to_string(type));
        // Hiding comes first, so the last type's rows are gone before the new ones are placed. A
        // leftover from the 16 rows of E_SSI would show up under the 11 of M_Sens.
        HideParameterRows(panel);
        LayoutParameterRows(panel, type);
        int shownRows = 0;
        for (const ParameterRow &row : panel.rows) {
            SCOPED_TRACE(row.rule->caption);
            // at() throws for a row the table lacks, so a row added to the panel needs an entry in
            // `rowTops`.
            const int top = rowTops.at(row.id())[type];
            for (QWidget *control : row.Controls()) {
                if (control) {
                    EXPECT_EQ(control->isHidden(), top < 0) << control->objectName().toStdString();
                }
            }
            if (top < 0)
                continue;
            ++shownRows;
            EXPECT_EQ(row.captionLabel->pos(), QPoint(24, top));
            EXPECT_EQ(row.valueLabel->pos(), QPoint(104, top));
            // The buttons start above the row's top: for a row at 56 the Read button is at 48 and
            // the Set button at 50.
            EXPECT_EQ(row.readButton->geometry(), QRect(168, top - 8, 41, 25));
            // A row without a Set button can only be read, so the checks of the set side do not
            // apply to it.
            if (!row.setButton)
                continue;
            EXPECT_EQ(row.setLabel->pos(), QPoint(24, top));
            EXPECT_EQ(row.editor->geometry(), QRect(88, top - 6, 97, 21));
            EXPECT_EQ(row.setButton->geometry(), QRect(184, top - 6, 41, 25));
            EXPECT_EQ(row.statusShape->geometry(), QRect(232, top, 9, 9));
        }
        const TypeLayout &expected = typeLayouts[type];
        EXPECT_EQ(shownRows, expected.rowCount);
        EXPECT_EQ(panel.readAllButton->geometry(), QRect(24, expected.buttonsTop, 185, 25));
        EXPECT_EQ(panel.setAllButton->geometry(), QRect(24, expected.buttonsTop, 201, 25));
        EXPECT_EQ(panel.footnote->pos(), QPoint(24, expected.footnoteTop));
        for (QGroupBox *group : {widgets.readGroup, widgets.setGroup}) {
            EXPECT_FALSE(group->isHidden());
            // The fixture builds the groups 433 high, which is no type's height, so a match shows
            // that the layout resized them.
            EXPECT_EQ(group->size(), QSize(265, expected.groupHeight));
        }
        EXPECT_EQ(widgets.readGroup->pos(), QPoint(128, 248));
        EXPECT_EQ(widgets.setGroup->pos(), QPoint(408, 248));
        if (!expected.formatItems.isEmpty()) {
            EXPECT_EQ(ItemsOf(format), expected.formatItems);
            EXPECT_EQ(format->currentIndex(), 0);
            EXPECT_EQ(format->currentText(), expected.formatItems.front());
        }
    }
}

TEST_F(ParameterLayoutTest, HidingClearsWhatTheRowsShowButKeepsEditorsAndGroups)
{
    ParameterPanel &panel = widgets.panel;
    QLineEdit *pprEditor = widgets.EditorOf<QLineEdit>(RowId::PPr);
    QComboBox *dirEditor = widgets.EditorOf<QComboBox>(RowId::Dir);
    ASSERT_NE(pprEditor, nullptr);
    ASSERT_NE(dirEditor, nullptr);
    LayoutParameterRows(panel, E_Incr);
    widgets.Row(RowId::PPr).valueLabel->setText("2048");
    widgets.Row(RowId::PPr).statusShape->setBrushColor(Qt::green);
    widgets.Row(RowId::Dir).statusShape->setBrushColor(Qt::red);
    pprEditor->setText("2048");
    dirEditor->setEditText("Down");

    HideParameterRows(panel);
    for (const ParameterRow &row : panel.rows) {
        SCOPED_TRACE(row.rule->caption);
        EXPECT_EQ(row.valueLabel->text(), "_ _ _");
        for (QWidget *control : row.Controls()) {
            if (control) {
                EXPECT_TRUE(control->isHidden()) << control->objectName().toStdString();
            }
        }
        if (row.statusShape) {
            EXPECT_EQ(row.statusShape->brushColor(), QColor(Qt::white));
        }
    }
    EXPECT_EQ(pprEditor->text(), "2048");
    EXPECT_EQ(dirEditor->currentText(), "Down");
    EXPECT_FALSE(widgets.readGroup->isHidden());
    // 418 is the height E_Incr was given: hiding does not shrink the groups, that waits for the
    // next layout.
    EXPECT_EQ(widgets.setGroup->height(), 418);
    // The casts give the braced list one element type; with different widget pointer types it
    // could not be deduced.
    for (QWidget *stays :
         {static_cast<QWidget *>(panel.readAllButton), static_cast<QWidget *>(panel.setAllButton),
          static_cast<QWidget *>(panel.footnote)})
        EXPECT_FALSE(stays->isHidden()) << stays->objectName().toStdString();

    // Shown again, the editor still holds what was typed.
    LayoutParameterRows(panel, E_SSI);
    // E_SSI shows PPr as well, at 80 instead of 56, so the same editor comes back in another
    // place.
    EXPECT_FALSE(pprEditor->isHidden());
    EXPECT_EQ(pprEditor->text(), "2048");
}

} // namespace
