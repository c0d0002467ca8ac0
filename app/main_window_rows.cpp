// The "read" and "set" buttons of the parameter rows and of the address, and read-all and
// set-all: MainWindow's handlers. The rules live in params/row_rules.cpp; a handler reads its
// editor and the address box, runs the row's rule and shows the answer.
#include "app/main_window.h"

#include "panels/status_shape.h"
#include "params/row_rules.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The Format list's selected item: the item whose text the editor shows exactly, so a text
// typed over the selection counts as no selection.
int SelectedItem(const ParameterRow &row)
{
    const QComboBox *list = row.listEditor();
    if (!list)
        return -1;
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

} // namespace

void MainWindow::ConnectParameterRowHandlers()
{
    connect(addressReadButton, &QPushButton::clicked, this, &MainWindow::onAddressReadClicked);
    connect(addressSetButton, &QPushButton::clicked, this, &MainWindow::onAddressSetClicked);
    for (const ParameterRow &row : parameterPanel.rows) {
        const RowId id = row.id();
        connect(row.readButton, &QPushButton::clicked, this, [this, id] { onRowReadClicked(id); });
        if (row.setButton)
            connect(row.setButton, &QPushButton::clicked, this,
                    [this, id] { onRowSetClicked(id); });
    }
    connect(parameterPanel.readAllButton, &QPushButton::clicked, this,
            &MainWindow::onReadAllClicked);
    connect(parameterPanel.setAllButton, &QPushButton::clicked, this, &MainWindow::onSetAllClicked);
}

namespace {

void Show(QLabel *positionCaption, ParameterRow &row, const RowResult &result)
{
    if (result.valueLabel)
        row.valueLabel->setText(*result.valueLabel);
    if (result.shape != ShapeColor::Unchanged && row.statusShape)
        row.statusShape->setBrushColor(result.shape == ShapeColor::Lime ? QColor(Qt::green)
                                                                        : QColor(Qt::red));
    if (result.positionCaption)
        positionCaption->setText(*result.positionCaption);
}

} // namespace

void MainWindow::onRowReadClicked(RowId id)
{
    Show(positionCaption, row(id), ReadRow(Connection.Parameters, UnitModel, FrameAddress(), id));
}

void MainWindow::onRowSetClicked(RowId id)
{
    ParameterRow &shown = row(id);
    if (!shown.setButton)
        return; // a read-only row
    const int selected = id == RowId::Format ? SelectedItem(shown) : -1;
    // For the change history: the value the window knew, and the set the row made, if any.
    const std::int32_t before = ParameterOf(RuleOf(id).parameter).field.load(UnitModel);
    const SetsMade made(Connection.Parameters);
    const RowResult result =
        SetRow(Connection.Parameters, UnitModel, FrameAddress(), id, shown.editorText(), selected);
    Show(positionCaption, shown, result);
    for (const SetMade &set : made.sets)
        RecordParameterSet(set, before);
}

// Address "read": the address first, then the device type from the address as it now stands.
void MainWindow::onAddressReadClicked()
{
    addressBox->setEditText(ReadAddress(Connection.Parameters, UnitModel, FrameAddress()));
    SelectDeviceTypeFromReport(deviceTypeControls, Connection.Parameters, UnitModel,
                               FrameAddress());
}

// Address "set".
void MainWindow::onAddressSetClicked()
{
    const std::int32_t before = UnitModel.Address;
    const SetsMade made(Connection.Parameters);
    const auto failed = SetAddress(Connection.Parameters, UnitModel, addressBox->currentText());
    for (SetMade set : made.sets) {
        // The field is a signed byte; the history names the address the frame carries.
        set.sent = static_cast<std::uint8_t>(set.sent);
        RecordParameterSet(set, before);
    }
    if (failed)
        addressBox->setEditText(*failed);
}

// Read-all and set-all press the buttons of the shown rows, each handler running to its end
// before the next button is looked at. A button is shown exactly when its row is, whatever
// its group; results are not looked at.
void MainWindow::onReadAllClicked()
{
    for (RowId id : ReadAllOrder())
        if (!row(id).readButton->isHidden())
            onRowReadClicked(id);
}

void MainWindow::onSetAllClicked()
{
    for (RowId id : SetAllOrder())
        if (!row(id).setButton->isHidden())
            onRowSetClicked(id);
}
