// Our additions to the main window for the technicians' field jobs: find units on the line,
// unit profiles, a port box that says what it lists, and the port and address kept between
// runs. They sit in empty areas of the designed window and write to a unit only when asked.
#include "app/Unit1.h"

#include "app/find_units_dialog.h"
#include "app/port_box.h"
#include "app/profile_dialog.h"
#include "app/remembered_choices.h"
#include "panels/design_controls.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

// The profile button sits outside the device-type group but may be used exactly when the
// group is: with the port open and no stream running.
class FollowEnabled : public QObject
{
public:
    FollowEnabled(QWidget *leader, QWidget *follower)
        : QObject(follower)
        , leader_(leader)
        , follower_(follower)
    {
        follower_->setEnabled(leader_->isEnabled());
        leader_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == leader_ && event->type() == QEvent::EnabledChange)
            follower_->setEnabled(leader_->isEnabled());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *leader_;
    QWidget *follower_;
};

} // namespace

void TForm1::CreateFieldJobControls()
{
    // Right of "Address:", above the address read/set buttons.
    FindUnitsButton =
        MakeButton(GroupBox1, "FindUnitsButton", {52, 12, 46, 17}, QStringLiteral("find"));
    FindUnitsButton->setToolTip(QStringLiteral("Find units on the line (Ctrl+F)"));
    connect(FindUnitsButton, &QPushButton::clicked, this, &TForm1::FindUnitsClick);
    auto *findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        if (GroupBox1->isEnabled())
            FindUnitsClick();
    });

    // Below the display mode, clear of the hidden test controls.
    ProfileButton =
        MakeButton(this, "ProfileButton", {8, 600, 105, 25}, QStringLiteral("Unit profile..."));
    ProfileButton->setToolTip(QStringLiteral("Save the unit's configuration to a file, or "
                                             "compare and apply one"));
    new FollowEnabled(GroupBox1, ProfileButton);
    connect(ProfileButton, &QPushButton::clicked, this, &TForm1::ProfileClick);

    MakePortBoxLive(ComboBox1, Connection.Link);
    connect(ComboBox3, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (remembered_)
            remembered_->SetAddress(text);
    });
}

void TForm1::RememberChoices(std::unique_ptr<RememberedChoices> choices)
{
    remembered_ = std::move(choices);
    if (const QString port = remembered_->Port(); !port.isEmpty())
        PresetPort(port);
    if (const QString address = remembered_->Address(); !address.isEmpty())
        ComboBox3->setEditText(address);
}

void TForm1::FindUnitsClick()
{
    if (!Connection.Link.PortIsOpen() || findUnitsDialog)
        return;
    FindUnitsDialog dialog(Connection.Parameters, this);
    findUnitsDialog = &dialog;
    connect(&dialog, &FindUnitsDialog::unitChosen, this, &TForm1::UseFoundUnit);
    dialog.exec();
    findUnitsDialog = nullptr;
}

void TForm1::UseFoundUnit(int address)
{
    ComboBox3->setEditText(QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')));
    SelectDeviceTypeFromReport(deviceTypeControls, Connection.Parameters, FrameAddress());
}

void TForm1::ProfileClick()
{
    if (!Connection.Link.PortIsOpen() || Timer1->isActive() || profileDialog)
        return;
    ProfileDialog dialog(Connection.Parameters, FrameAddress(), this);
    profileDialog = &dialog;
    dialog.exec();
    profileDialog = nullptr;
}
