#pragma once
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "panels/design_controls.h"
#include "panels/design_style.h"
#include "panels/device_type_selection.h"
#include "panels/parameter_row_widgets.h"
#include "panels/parameter_rows.h"
#include "panels/status_shape.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"
#include "tests/support/fake_serial_driver.h"
#include "tests/support/sim_process.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

// What the device-type selection works on, without the main window: the two parameter groups
// with their rows, the seven radios in one group, and the two position containers, placed as
// in the window and in the state START leaves them (groups hidden, containers enabled).
// Each radio is wired as the window wires it: when it becomes checked, it selects its type
// through `client` for the unit at `address`.
class DeviceTypePanel
{
public:
    DeviceTypePanel(ParameterClient &client, DeviceParameterRecord &record)
        : client_(client)
        , record_(record)
    {
        readGroup = MakeGroupBox(&window, "readParametersGroup", {128, 248, 265, 433},
                                 QStringLiteral("   Read Parameters   "));
        setGroup = MakeGroupBox(&window, "setParametersGroup", {408, 248, 265, 433},
                                QStringLiteral("   Set Parameters   "));
        panel = BuildParameterPanel(readGroup, setGroup);
        readGroup->hide();
        setGroup->hide();

        typeGroup = MakeGroupBox(&window, "deviceTypeGroup", {8, 184, 105, 257},
                                 QStringLiteral("   Device type   "));
        // The window's radios by type code, with their names and places.
        const struct
        {
            int type;
            const char *name;
            int top;
        } radios[] = {
            {E_Incr, "eIncrRadio", 80},  {E_1Vpp, "e1VppRadio", 104}, {E_SSI, "eSsiRadio", 128},
            {M_Sens, "mSensRadio", 152}, {M_Incr, "mIncrRadio", 176}, {M_1Vpp, "m1VppRadio", 200},
            {M_SSI, "mSsiRadio", 224},
        };
        for (const auto &radio : radios)
            controls.radioOfType[radio.type] =
                MakeRadioButton(typeGroup, radio.name, {8, radio.top, 89, 17},
                                QString::fromLatin1(DeviceTypeMnemonic(radio.type)));

        positionGroup = MakeGroupBox(&window, "cyclicReadingGroup", {496, 88, 177, 81},
                                     QStringLiteral("   Reading position   "));
        positionPanel = MakePanel(&window, "positionPanel", {128, 184, 545, 52},
                                  DesignColors::DisplayGrey, Bevel::None);

        controls.panel = &panel;
        controls.positionGroup = positionGroup;
        controls.positionPanel = positionPanel;
        for (int type = 0; type < 7; ++type) {
            QRadioButton *radio = controls.radioOfType[type];
            QObject::connect(radio, &QRadioButton::toggled, radio, [this, type, radio](bool on) {
                if (on)
                    SelectDeviceType(controls, client_, record_, address, type, radio);
            });
        }
    }
    DeviceTypePanel(const DeviceTypePanel &) = delete;
    DeviceTypePanel &operator=(const DeviceTypePanel &) = delete;

    QRadioButton *Radio(int type) const { return controls.radioOfType[type]; }
    ParameterRow &Row(RowId id) { return panel.Row(id); }
    // The row's editor as the kind its design gives it; null for another kind.
    template<typename Editor> Editor *EditorOf(RowId id)
    {
        return qobject_cast<Editor *>(panel.Row(id).editor);
    }
    QLabel *TypeLabel() { return panel.Row(RowId::DType).valueLabel; }

    QWidget window;
    QGroupBox *readGroup = nullptr;   // "Read Parameters"
    QGroupBox *setGroup = nullptr;    // "Set Parameters"
    QGroupBox *typeGroup = nullptr;   // "Device type"
    QWidget *positionGroup = nullptr; // "Reading position"
    QWidget *positionPanel = nullptr; // the position display
    ParameterPanel panel;
    DeviceTypeControls controls;
    std::uint8_t address = 0; // the address box's "00"

private:
    ParameterClient &client_;
    DeviceParameterRecord &record_;
};

// The panel over the scripted fake port, with its own link, empty logs and the record at its
// defaults. The port is closed until a test opens it.
class PanelFakeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (link.device.PortIsOpen())
            link.device.ClosePort();
    }

    TextLog &StatusLog() { return link.statusLog; }

    FakeLinkFixtureState link;
    ParameterClient client{link.device};
    DeviceParameterRecord DeviceParameters; // the window's model of its unit
    DeviceTypePanel widgets{client, DeviceParameters};
};

// The panel over the virtual unit on its pseudo-terminal, through the production driver.
class PanelSimTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (device.PortIsOpen())
            device.ClosePort();
        sim.reset();
    }
    // Starts px550-sim and opens its port as START does.
    void StartOnSim(const QStringList &arguments = {})
    {
        sim = std::make_unique<SimProcess>(arguments);
        ASSERT_TRUE(sim->Started());
        ASSERT_EQ(OpenLikeStart(device, sim->Path()), 0u);
    }

    TextLog &StatusLog() { return statusLog; }

    QtSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    DeviceLink device{driver, statusLog, messageTrace};
    ParameterClient client{device};
    DeviceParameterRecord DeviceParameters; // the window's model of its unit
    DeviceTypePanel widgets{client, DeviceParameters};
    std::unique_ptr<SimProcess> sim;
};
