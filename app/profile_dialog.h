#pragma once
#include "service/unit_profile.h"

#include <QDialog>
#include <functional>
#include <optional>

class ParameterClient;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "Unit profile": saves the unit's configuration to a profile file, or loads one and shows it
// beside the unit (parameter | unit | file, the differences marked); Apply sets only the
// differences, device type first, reads each one back and shows its result.
class ProfileDialog : public QDialog
{
    Q_OBJECT
public:
    ProfileDialog(ParameterClient &client, std::uint8_t address, QWidget *parent);

    void SaveUnitClick();
    void LoadFileClick();
    void ApplyClick();
    // Loads a profile from `path` and compares it with the unit; false with the reason shown.
    bool LoadProfile(const QString &path);

    // The file dialogs and the error box; when set, they replace the standard ones (tests).
    std::function<QString()> SaveFileDialog;
    std::function<QString()> OpenFileDialog;
    std::function<void(const QString &)> ShowErrorBox;
    // After an apply that sent anything: the file, what came of it and the reason the operator
    // gave (empty: none), for the change history.
    std::function<void(const UnitProfile &, const ApplyReport &, const QString &reason)> Applied;

    QLabel *Status;
    QTableWidget *Table; // Parameter | Unit | File | Result
    QPushButton *SaveButton, *LoadButton, *ApplyButton, *CloseButton;
    QLineEdit *ReasonEdit; // optional, kept in the change history with each set

    enum Column { ParameterColumn, UnitColumn, FileColumn, ResultColumn };
    static constexpr int CodeRole = Qt::UserRole; // each row's items: the parameter's code

private:
    void ShowComparison();
    void ShowError(const QString &text);
    int RowOf(const std::string &code) const;

    ParameterClient &client_;
    std::uint8_t address_;
    std::optional<UnitProfile> file_;
    std::optional<UnitProfile> unit_;
};
