#pragma once
#include "service/unit_profile.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;

// The profile editor: a unit profile (docs/profile.md) edited without a unit. Each value is
// checked against the parameter table as it is typed; a value out of range is marked and told,
// and a profile holding one is not saved. Saving writes the file whole or not at all.
//
// Controls by name: profileTypeBox, profileAddressBox, profileValueTable, one editor per
// parameter named "profileValue" + its code (a line edit for a number, a list box for a
// choice), profileEditorStatus, saveProfileButton, saveProfileAsButton, closeProfileEditorButton.
class ProfileEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileEditor(QWidget *parent = nullptr);

    // A profile of `deviceType` with the values a unit has when it leaves the factory; saved to
    // `path` (empty: asked on saving).
    void NewProfile(int deviceType, const QString &path = {});
    // Reads `path`; false with the reason shown. Values outside their range that the unit's
    // field carries are taken, and marked to be corrected before saving.
    bool OpenFile(const QString &path);
    // To the file it came from (none yet: asks); false with the reason shown.
    bool Save();
    bool SaveAs();

    // The first value that cannot be saved, as the operator is told ("PPR: \"0\" out of range
    // 1..2147483647"); empty when every value can.
    QString Problem() const;
    // The profile as it would be saved; none while a value cannot be.
    std::optional<UnitProfile> EditedProfile() const;
    QString FilePath() const { return path_; }
    bool Modified() const { return isWindowModified(); }

    // The save dialog, the error box and the question before unsaved changes are dropped;
    // when set, they replace the standard ones (tests).
    std::function<QString()> SaveFileDialog;
    std::function<void(const QString &)> ShowErrorBox;
    std::function<bool()> DiscardChangesDialog;

    void reject() override; // Close: asks first when there are unsaved changes

private:
    struct ValueRow
    {
        ParameterInfo info;
        QLineEdit *edit = nullptr; // a number
        QComboBox *list = nullptr; // a choice
        QString Text() const;
    };

    void ShowProfile(const UnitProfile &profile);
    void FillRows(const std::vector<ProfileValue> &values);
    QWidget *MakeValueEditor(ValueRow &row, std::int32_t value);
    void onTypeChosen();
    void onValueEdited(int index);
    // The row's value, or none with why it cannot be.
    std::optional<std::int32_t> ValueOf(const ValueRow &row, QString *why) const;
    void MarkRow(const ValueRow &row, const QString &why); // empty: valid
    void ShowError(const QString &text);
    void UpdateTitle();
    int DeviceType() const;

    QComboBox *typeBox_;
    QSpinBox *addressBox_;
    QTableWidget *table_;
    QLabel *status_;
    QPushButton *saveButton_, *saveAsButton_, *closeButton_;
    std::vector<ValueRow> rows_;
    QString path_;
    QString softwareVersion_; // kept from the file it came from
    bool filling_ = false;    // rows being built: not the operator's edit
};

// Asks which device type a new profile is for; none when the operator cancels.
std::optional<int> AskDeviceType(QWidget *parent);

// The editor of `path` as `px550 --edit-profile` opens it: the file, or a new profile of the
// type `askType` gives when there is no file yet. None with `error` when the file cannot be read,
// or none with an empty `error` when the operator cancelled the type.
std::unique_ptr<ProfileEditor> OpenProfileEditor(const QString &path,
                                                 const std::function<std::optional<int>()> &askType,
                                                 QString *error);
