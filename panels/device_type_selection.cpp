#include "device_type_selection.h"

#include "device_parameters.h"
#include "parameter_commands.h"

#include <QLabel>
#include <QRadioButton>

void UncheckRadio(QRadioButton *radio)
{
    // An auto-exclusive group refuses to uncheck its checked button.
    const bool exclusive = radio->autoExclusive();
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(exclusive);
}

namespace {

QLabel *DeviceTypeLabel(DeviceTypeControls &controls)
{
    return controls.panel->Row(RowId::DType).valueLabel; // Label21
}

void SetPositionControlsEnabled(DeviceTypeControls &controls, bool enabled)
{
    controls.positionGroup->setEnabled(enabled);
    controls.positionPanel->setEnabled(enabled);
}

} // namespace

void SelectDeviceType(DeviceTypeControls &controls, int code, QRadioButton *radio)
{
    HideParameterRows(*controls.panel);
    DeviceParameters.Type = code;
    if (!DeviceTypeCommand(true)) {
        UncheckRadio(radio);
        SetPositionControlsEnabled(controls, false);
        return;
    }
    // The set does not change Type: this is the type the unit has just echoed.
    DeviceTypeLabel(controls)->setText(
        QString::fromLatin1(DeviceTypeMnemonic(DeviceParameters.Type)));
    SetPositionControlsEnabled(controls, true);
    LayoutParameterRows(*controls.panel, DeviceParameters.Type);
}

void SelectDeviceTypeFromReport(DeviceTypeControls &controls)
{
    if (!DeviceTypeCommand(false)) {
        for (QRadioButton *radio : controls.radioOfType)
            UncheckRadio(radio);
        DeviceTypeLabel(controls)->setText(NoValueText);
        return;
    }
    const char *mnemonic = DeviceTypeMnemonic(DeviceParameters.Type);
    if (!mnemonic)
        return; // a code the program does not know: nothing changes
    // Checking an unchecked radio runs its handler, and with it the selection.
    // A failed nested selection leaves Type at the reported code, so the label shows it.
    controls.radioOfType[DeviceParameters.Type]->setChecked(true);
    DeviceTypeLabel(controls)->setText(QString::fromLatin1(mnemonic));
}
