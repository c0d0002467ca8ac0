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
constexpr int ReadButtonLeft = 168, SetButtonLeft = 184, ButtonWidth = 41, ButtonHeight = 25;
constexpr int SetLabelLeft = 24, SetLabelWidth = 62;
constexpr int EditorLeft = 88, EditorWidth = 97, EditorHeight = 21;
constexpr int ShapeLeft = 232, ShapeSide = 9;

QByteArray Latin1(const QString &name)
{
    return name.toLatin1();
}

QWidget *MakeEditor(QGroupBox *group, const ParameterRowDesign &design, int top)
{
    const QRect geometry(EditorLeft, top - RowGeometry::EditorRaise, EditorWidth, EditorHeight);
    if (design.editorKind == EditorKind::Edit)
        return MakeEdit(group, Latin1(design.editor).constData(), geometry, design.startText, 11,
                        design.maxLength);
    return MakeComboBox(group, Latin1(design.editor).constData(), geometry, design.items,
                        design.startText);
}

ParameterRow BuildRow(const ParameterRowDesign &design, int top, QGroupBox *readGroup,
                      QGroupBox *setGroup)
{
    ParameterRow row;
    row.design = &design;
    row.captionLabel = MakeLabel(readGroup, Latin1(design.captionLabel).constData(),
                                 {CaptionLeft, top, CaptionWidth, TextHeight}, design.caption);
    row.valueLabel = MakeLabel(readGroup, Latin1(design.valueLabel).constData(),
                               {ValueLeft, top, ValueWidth, TextHeight}, UnknownValueText);
    row.readButton =
        MakeButton(readGroup, Latin1(design.readButton).constData(),
                   {ReadButtonLeft, top - RowGeometry::ReadButtonRaise, ButtonWidth, ButtonHeight},
                   QStringLiteral("read"));
    row.captionLabel->setToolTip(design.hint);
    row.captionLabel->hide();
    row.valueLabel->hide();
    if (design.setCaption.isEmpty())
        return row;

    row.setLabel = MakeLabel(setGroup, Latin1(design.setLabel).constData(),
                             {SetLabelLeft, top, SetLabelWidth, TextHeight}, design.setCaption);
    row.editor = MakeEditor(setGroup, design, top);
    row.setButton =
        MakeButton(setGroup, Latin1(design.setButton).constData(),
                   {SetButtonLeft, top - RowGeometry::EditorRaise, ButtonWidth, ButtonHeight},
                   QStringLiteral("set"));
    row.statusShape = new StatusShape(setGroup);
    row.statusShape->setObjectName(design.statusShape);
    row.statusShape->setGeometry(ShapeLeft, top, ShapeSide, ShapeSide);
    row.setLabel->setToolTip(design.hint);
    row.editor->setToolTip(design.hint);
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
    for (int i = 0; i < ParameterRowCount; ++i, top += RowPitch)
        panel.rows[i] = BuildRow(ParameterRowTable()[i], top, readGroup, setGroup);

    constexpr int DesignButtonsTop = 368, DesignFootnoteTop = 398;
    panel.readAllButton = MakeButton(readGroup, "Button27", {24, DesignButtonsTop, 185, 25},
                                     QStringLiteral("Read all parameters"));
    panel.setAllButton = MakeButton(setGroup, "Button44", {24, DesignButtonsTop, 201, 25},
                                    QStringLiteral("Set all parameters"));
    panel.footnote = MakeLabel(setGroup, "Label57", {24, DesignFootnoteTop, 217, TextHeight},
                               QStringLiteral("* set value in decimal measure unit "));
    return panel;
}
