// Our additions to the main window for the technicians' field jobs: find units on the line,
// unit profiles, a port box that says what it lists, and the port and address kept between
// runs. They sit in empty areas of the designed window and write to a unit only when asked.
#include "app/main_window.h"

#include "app/find_units_dialog.h"
#include "app/port_box.h"
#include "app/profile_dialog.h"
#include "app/remembered_choices.h"
#include "panels/design_controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

void MainWindow::CreateFieldJobControls()
{
    // Right of "Address:", above the address read/set buttons.
    findUnitsButton =
        MakeButton(deviceTypeGroup, "findUnitsButton", {52, 12, 46, 17}, QStringLiteral("find"));
    findUnitsButton->setToolTip(QStringLiteral("Find units on the line (Ctrl+F)"));
    connect(findUnitsButton, &QPushButton::clicked, this, &MainWindow::onFindUnitsClicked);
    auto *findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        if (deviceTypeGroup->isEnabled())
            onFindUnitsClicked();
    });

    // Below the display mode, clear of the hidden test controls.
    profileButton =
        MakeButton(this, "profileButton", {8, 600, 105, 25}, QStringLiteral("Unit profile..."));
    // Always enabled: profiles are created and edited without a unit; the unit jobs inside
    // wait for an open port with no stream running.
    profileButton->setToolTip(QStringLiteral("Save the unit's configuration to a file, compare "
                                             "it with a file or another unit and apply what you "
                                             "choose; create and edit profiles"));
    connect(profileButton, &QPushButton::clicked, this, &MainWindow::onProfileClicked);

    MakePortBoxLive(portBox, Connection.Link);
    connect(addressBox, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (remembered_)
            remembered_->SetAddress(text);
    });
}

void MainWindow::RememberChoices(std::unique_ptr<RememberedChoices> choices)
{
    remembered_ = std::move(choices);
    if (const QString port = remembered_->Port(); !port.isEmpty())
        PresetPort(port);
    if (const QString address = remembered_->Address(); !address.isEmpty())
        addressBox->setEditText(address);
}

void MainWindow::onFindUnitsClicked()
{
    if (!LineIsOpen() || findUnitsDialog)
        return;
    FindUnitsDialog dialog(Connection.Parameters, this);
    findUnitsDialog = &dialog;
    connect(&dialog, &FindUnitsDialog::unitChosen, this, &MainWindow::UseFoundUnit);
    dialog.exec();
    findUnitsDialog = nullptr;
}

void MainWindow::UseFoundUnit(int address)
{
    addressBox->setEditText(QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')));
    SelectDeviceTypeFromReport(deviceTypeControls, Connection.Parameters, UnitModel,
                               FrameAddress());
}

void MainWindow::onProfileClicked()
{
    if (profileDialog)
        return;
    const bool lineFree = LineIsOpen() && !acquisitionTimer->isActive();
    ProfileDialog dialog(Connection.Parameters, FrameAddress(), lineFree, this);
    dialog.Applied = [this](const UnitProfile &file, const ApplyReport &report,
                            const QString &reason) { RecordProfileApply(file, report, reason); };
    profileDialog = &dialog;
    dialog.exec();
    profileDialog = nullptr;
}
