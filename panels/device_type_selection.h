#pragma once
#include "panels/parameter_rows.h"

#include <array>

class ParameterClient;
struct DeviceParameterRecord;
class QRadioButton;
class QWidget;

// What choosing a device type touches: the parameter rows and groups, the seven radio
// buttons of the "Device type" group, and the two position containers it enables.
struct DeviceTypeControls
{
    ParameterPanel *panel = nullptr;
    std::array<QRadioButton *, 7> radioOfType{}; // indexed by DeviceType code
    QWidget *positionGroup = nullptr;            // cyclic reading ("Reading position")
    QWidget *positionPanel = nullptr;            // the position display
};

// Runs when `radio` has just become checked: hides the rows, sends the type to the unit at
// `address` and, when the unit echoes it, shows the type's rows and enables the position
// controls. A refused type leaves no radio checked, the rows hidden and the position controls
// disabled. `record` (the window's model of its unit) takes the type either way.
void SelectDeviceType(DeviceTypeControls &controls, ParameterClient &client,
                      DeviceParameterRecord &record, std::uint8_t address, int code,
                      QRadioButton *radio);

// The device-type half of the address read: asks the unit for its type and checks the radio
// of the reported code, which runs the selection through that radio's handler when it was
// not checked yet. A failed read unchecks all seven and shows "_ _ _".
void SelectDeviceTypeFromReport(DeviceTypeControls &controls, ParameterClient &client,
                                DeviceParameterRecord &record, std::uint8_t address);

// Leaves `radio` unchecked even when it is the checked button of its group.
void UncheckRadio(QRadioButton *radio);
