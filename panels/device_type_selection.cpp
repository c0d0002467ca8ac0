#include "panels/device_type_selection.h"

#include "params/device_parameters.h"
#include "params/parameter_client.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

void UncheckRadio(QRadioButton *radio)
{
    // An exclusive group refuses to uncheck its checked button: a button group when the radio
    // is in one, else the radio's own auto-exclusive siblings.
    if (QButtonGroup *group = radio->group()) {
        const bool exclusive = group->exclusive();
        group->setExclusive(false);
        radio->setChecked(false);
        group->setExclusive(exclusive);
        return;
    }
    const bool exclusive = radio->autoExclusive();
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(exclusive);
}

namespace {

QLabel *DeviceTypeLabel(DeviceTypeControls &controls)
{
    return controls.panel->Row(RowId::DType).valueLabel;
}

void SetPositionControlsEnabled(DeviceTypeControls &controls, bool enabled)
{
    controls.positionGroup->setEnabled(enabled);
    controls.positionPanel->setEnabled(enabled);
}

} // namespace

void SelectDeviceType(DeviceTypeControls &controls, ParameterClient &client,
                      DeviceParameterRecord &record, std::uint8_t address, int code,
                      QRadioButton *radio)
{
    HideParameterRows(*controls.panel);
    record.Type = code;
    if (!client.Set(Parameter::DeviceType, address, record.Type)) {
        UncheckRadio(radio);
        SetPositionControlsEnabled(controls, false);
        return;
    }
    // The set does not change Type: this is the type the unit has just echoed.
    DeviceTypeLabel(controls)->setText(QString::fromLatin1(DeviceTypeMnemonic(record.Type)));
    SetPositionControlsEnabled(controls, true);
    LayoutParameterRows(*controls.panel, record.Type);
}

void SelectDeviceTypeFromReport(DeviceTypeControls &controls, ParameterClient &client,
                                DeviceParameterRecord &record, std::uint8_t address)
{
    const ParameterReply reported = client.Read(Parameter::DeviceType, address);
    if (!reported) {
        for (QRadioButton *radio : controls.radioOfType)
            UncheckRadio(radio);
        DeviceTypeLabel(controls)->setText(UnknownValueText);
        return;
    }
    record.Type = reported.value;
    const char *mnemonic = DeviceTypeMnemonic(record.Type);
    if (!mnemonic)
        return; // a code the program does not know: nothing changes
    // Checking an unchecked radio runs its handler, and with it the selection.
    // A failed nested selection leaves Type at the reported code, so the label shows it.
    controls.radioOfType[record.Type]->setChecked(true);
    DeviceTypeLabel(controls)->setText(QString::fromLatin1(mnemonic));
}
