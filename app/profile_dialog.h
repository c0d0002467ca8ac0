#pragma once
#include "service/unit_profile.h"

#include <QDialog>
#include <functional>
#include <optional>

class ParameterClient;
class ProfileEditor;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Unit profile": saves the unit's configuration to a profile file; compares the unit with a
// profile file or with another unit on the line, side by side (parameter | unit | file or the
// other unit), the differences marked, each with a box to take it (all checked at first);
// Apply sets the checked ones on the unit, device type first, reads each one back and shows
// its result. "New profile..." and "Edit file..." open the profile editor, which needs no unit.
class ProfileDialog : public QDialog
{
    Q_OBJECT
public:
    // `unitReachable`: the port is open and no stream runs, so the unit jobs may use the line.
    ProfileDialog(ParameterClient &client, std::uint8_t address, bool unitReachable,
                  QWidget *parent);

    void SaveUnitClick();
    void LoadFileClick();
    void CompareUnitClick();
    void ApplyClick();
    void NewProfileClick();
    void EditFileClick();
    // Loads a profile from `path` and compares it with the unit; false with the reason shown.
    bool LoadProfile(const QString &path);
    // Reads the unit at `otherAddress` and compares it with this one; false with the reason.
    bool CompareWithUnit(int otherAddress);

    // The file dialogs, the error box and the device type of a new profile; when set, they
    // replace the standard ones (tests).
    std::function<QString()> SaveFileDialog;
    std::function<QString()> OpenFileDialog;
    std::function<void(const QString &)> ShowErrorBox;
    std::function<std::optional<int>()> DeviceTypeDialog;
    // After an apply that sent anything: the profile applied (the file's or the other unit's),
    // what came of it and the reason the operator gave (empty: none), for the change history.
    std::function<void(const UnitProfile &, const ApplyReport &, const QString &reason)> Applied;

    QLabel *Status;
    QTableWidget *Table; // Apply | Parameter | Unit | File (or the other unit) | Result
    QPushButton *SaveButton, *LoadButton, *CompareUnitButton, *ApplyButton, *CloseButton;
    QPushButton *NewProfileButton, *EditFileButton;
    QSpinBox *OtherAddressBox; // the unit to compare with
    QLineEdit *ReasonEdit;     // optional, kept in the change history with each set

    enum Column { ApplyColumn, ParameterColumn, UnitColumn, FileColumn, ResultColumn };
    static constexpr int CodeRole = Qt::UserRole; // each row's items: the parameter's code
    // The box of a differing row, or null.
    QCheckBox *ApplyBox(int row) const;

private:
    // What the constructor builds, top to bottom.
    void MakeJobButtons();
    void MakeTable();
    void MakeApplyRow();
    void LayOut();

    void ShowComparison();
    void ShowError(const QString &text);
    void UpdateApplyButton();
    int RowOf(const std::string &code) const;

    ParameterClient &client_;
    std::uint8_t address_;
    bool unitReachable_;
    std::optional<UnitProfile> source_; // what Apply takes values from
    QString sourceName_;                // "File", "Unit 05"
    std::optional<UnitProfile> unit_;
};
