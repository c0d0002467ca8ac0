/*
 * Builds the widgets of both parameter groups from the row rules and hands them back as plain
 * pointers in a ParameterPanel. BuildParameterPanel walks the row ids in order; BuildRow makes the
 * read side of a row and, where the rule names an editor, the set side too. The widgets are
 * children of the two groups, so the panel owns nothing and its pointers are good only while the
 * groups live. No signals are connected here.
 */
#include "panels/parameter_row_widgets.h"

#include "panels/design_controls.h"
#include "panels/status_shape.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Left edges and sizes of the row controls in their group.
constexpr int CaptionLeft = 24, CaptionWidth = 76, ValueLeft = 104, ValueWidth = 64;
constexpr int TextHeight = 13;
// The value label spans 104 to 168, so the read button begins right at its edge; widening the
// label means moving the button.
constexpr int ReadButtonLeft = 168, SetButtonLeft = 184, ButtonWidth = 41, ButtonHeight = 25;
constexpr int SetLabelLeft = 24, SetLabelWidth = 62;
constexpr int EditorLeft = 88, EditorWidth = 97, EditorHeight = 21;
constexpr int ShapeLeft = 232, ShapeSide = 9;

// Callers use constData() of the returned temporary inside the same call. Keeping that pointer in
// a variable would leave it dangling once the statement ends.
QByteArray NameOf(const RowRule &rule, const char *part)
{
    return QByteArray(rule.name) + part;
}

// The caller must have ruled out RowEditor::None, because whatever is not Text gets a combo box
// here. `top` is the row's text line: at 32 the editor covers y = 26 to 46.
QWidget *MakeEditor(QGroupBox *group, const RowRule &rule, int top)
{
    const QRect geometry(EditorLeft, top - RowGeometry::EditorRaise, EditorWidth, EditorHeight);
    const QString startText = QString::fromLatin1(rule.startText);
    if (rule.editor == RowEditor::Text)
        return MakeEdit(group, NameOf(rule, "Editor").constData(), geometry, startText, 11,
                        rule.maxLength);
    return MakeComboBox(group, NameOf(rule, "Editor").constData(), geometry, RowListItems(rule),
                        startText);
}

ParameterRow BuildRow(const RowRule &rule, int top, QGroupBox *readGroup, QGroupBox *setGroup)
{
    ParameterRow row;
    // The row keeps the address of the rule, not a copy, so the rule must outlive the row.
    row.rule = &rule;
    const QString hint = QString::fromLatin1(rule.hint);
    row.captionLabel =
        MakeLabel(readGroup, NameOf(rule, "Caption").constData(),
                  {CaptionLeft, top, CaptionWidth, TextHeight}, QString::fromLatin1(rule.caption));
    row.valueLabel = MakeLabel(readGroup, NameOf(rule, "Value").constData(),
                               {ValueLeft, top, ValueWidth, TextHeight}, UnknownValueText);
    row.readButton =
        MakeButton(readGroup, NameOf(rule, "ReadButton").constData(),
                   {ReadButtonLeft, top - RowGeometry::ReadButtonRaise, ButtonWidth, ButtonHeight},
                   QStringLiteral("read"));
    row.captionLabel->setToolTip(hint);
    // An explicit hide keeps a child hidden when its group is shown later.
    row.captionLabel->hide();
    row.valueLabel->hide();
    // A row without an editor leaves with its set-side pointers null; PlaceRow and
    // HideParameterRows test for that.
    if (rule.editor == RowEditor::None)
        return row;

    row.setLabel = MakeLabel(setGroup, NameOf(rule, "SetCaption").constData(),
                             {SetLabelLeft, top, SetLabelWidth, TextHeight},
                             QString::fromLatin1(rule.setCaption));
    row.editor = MakeEditor(setGroup, rule, top);
    row.setButton =
        MakeButton(setGroup, NameOf(rule, "SetButton").constData(),
                   {SetButtonLeft, top - RowGeometry::EditorRaise, ButtonWidth, ButtonHeight},
                   QStringLiteral("set"));
    row.statusShape = new StatusShape(setGroup);
    row.statusShape->setObjectName(QString::fromLatin1(NameOf(rule, "Circle")));
    row.statusShape->setGeometry(ShapeLeft, top, ShapeSide, ShapeSide);
    row.setLabel->setToolTip(hint);
    row.editor->setToolTip(hint);
    row.setLabel->hide();
    row.editor->hide();
    row.statusShape->hide();
    return row;
}

} // namespace

ParameterPanel BuildParameterPanel(QGroupBox *readGroup, QGroupBox *setGroup)
{
    using namespace RowGeometry;
    ParameterPanel panel;
    panel.readGroup = readGroup;
    panel.setGroup = setGroup;
    // In the design the rows stand one under the other in their fixed order; the layout
    // of a device type moves them.
    int top = FirstRowTop;
    // Row i stands at 32 + 24 * i, so i = 3 gives 104. The index must equal the RowId value, since
    // ParameterPanel::Row looks rows up by it.
    for (int i = 0; i < ParameterRowCount; ++i, top += RowPitch)
        panel.rows[i] = BuildRow(RuleOf(static_cast<RowId>(i)), top, readGroup, setGroup);

    // Starting places only: LayoutParameterRows moves these three controls below the last shown
    // row.
    constexpr int DesignButtonsTop = 368, DesignFootnoteTop = 398;
    panel.readAllButton = MakeButton(readGroup, "readAllButton", {24, DesignButtonsTop, 185, 25},
                                     QStringLiteral("Read all parameters"));
    panel.setAllButton = MakeButton(setGroup, "setAllButton", {24, DesignButtonsTop, 201, 25},
                                    QStringLiteral("Set all parameters"));
    panel.footnote = MakeLabel(setGroup, "footnoteLabel", {24, DesignFootnoteTop, 217, TextHeight},
                               QStringLiteral("* set value in decimal measure unit "));
    return panel;
}
