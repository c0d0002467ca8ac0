/*
 * Switches the rows between all hidden and a compact stack for one device type.
 * LayoutParameterRows passes over rows the type does not use without hiding them, so
 * HideParameterRows has to run first or rows of the former type would stay visible among the new
 * ones. The state lives in the widgets themselves.
 */
#include "panels/parameter_rows.h"

#include "panels/status_shape.h"
#include "params/device_parameters.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QLineEdit *ParameterRow::textEditor() const
{
    return qobject_cast<QLineEdit *>(editor);
}

QComboBox *ParameterRow::listEditor() const
{
    return qobject_cast<QComboBox *>(editor);
}

QString ParameterRow::editorText() const
{
    if (const QLineEdit *edit = textEditor())
        return edit->text();
    if (const QComboBox *list = listEditor())
        return list->currentText();
    return {};
}

// Missing set-side controls stay in the array as null pointers, so callers must test the entries
// before use.
std::array<QWidget *, 7> ParameterRow::Controls() const
{
    return {captionLabel, valueLabel, readButton, setLabel, editor, setButton, statusShape};
}

void HideParameterRows(ParameterPanel &panel)
{
    for (ParameterRow &row : panel.rows)
        row.valueLabel->setText(UnknownValueText);
    for (ParameterRow &row : panel.rows)
        for (QWidget *control : row.Controls())
            if (control)
                control->hide();
    for (ParameterRow &row : panel.rows)
        if (row.statusShape)
            row.statusShape->setBrushColor(Qt::white);
}

QStringList FormatItemsFor(int deviceType)
{
    if (deviceType == E_SSI)
        return {"13-25", "25-32"};
    if (deviceType == M_SSI)
        return {"25", "32"};
    return {};
}

namespace {

void MoveTop(QWidget *widget, int top)
{
    widget->move(widget->x(), top);
}

void PlaceRow(ParameterRow &row, int rowTop, int deviceType)
{
    using namespace RowGeometry;
    MoveTop(row.captionLabel, rowTop);
    MoveTop(row.valueLabel, rowTop);
    MoveTop(row.readButton, rowTop - ReadButtonRaise);
    row.captionLabel->show();
    row.valueLabel->show();
    row.readButton->show();
    // setButton stands for the entire set side: BuildRow creates its four controls together or not
    // at all.
    if (!row.setButton)
        return;
    MoveTop(row.setLabel, rowTop);
    MoveTop(row.editor, rowTop - EditorRaise);
    MoveTop(row.setButton, rowTop - EditorRaise);
    MoveTop(row.statusShape, rowTop);
    // The two SSI types offer different formats, so the list is refilled at each layout and an
    // earlier choice is lost. The Format row's editor must be a combo box, as the pointer is used
    // unchecked.
    if (row.id() == RowId::Format) {
        QComboBox *list = row.listEditor();
        list->clear();
        list->addItems(FormatItemsFor(deviceType));
        list->setCurrentIndex(0);
    }
    row.setLabel->show();
    row.editor->show();
    row.setButton->show();
    row.statusShape->show();
}

} // namespace

void LayoutParameterRows(ParameterPanel &panel, int deviceType)
{
    using namespace RowGeometry;
    int rowTop = FirstRowTop;
    bool first = true;
    for (ParameterRow &row : panel.rows) {
        if (!RowShownForType(row.id(), deviceType))
            continue;
        // Adding the pitch before every row but the first leaves rowTop on the last shown row.
        // Three rows stand at 32, 56 and 80, which puts the buttons at 104, the footnote at 134
        // and the group height at 154.
        if (!first)
            rowTop += RowPitch;
        first = false;
        PlaceRow(row, rowTop, deviceType);
    }
    rowTop += ButtonsGap;
    MoveTop(panel.readAllButton, rowTop);
    MoveTop(panel.setAllButton, rowTop);
    rowTop += FootnoteGap;
    MoveTop(panel.footnote, rowTop);
    for (QGroupBox *group : {panel.readGroup, panel.setGroup}) {
        group->resize(group->width(), rowTop + GroupBottomMargin);
        group->show();
    }
}
