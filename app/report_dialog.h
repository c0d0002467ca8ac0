#pragma once
#include "report/report_data.h"
#include "service/history/history_location.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <optional>

struct DeviceConnection;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Report": the commissioning report of the units on the window's line as one PDF. The
// operator names the units, a reference profile if any, the paper, the site, the technician
// and the file; Make reads each unit in turn over the window's connection (the window keeps
// painting; Cancel is seen between two units and ends a trace), then draws the PDF and writes
// it whole.
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    // Where the history lives (or why it cannot be read: said on the pages). `unavailable`:
    // why no report can be made now (no port open, a stream running); Make stays disabled.
    ReportDialog(DeviceConnection &connection, QString line, int address,
                 std::optional<HistoryLocation> history, QString historyProblem,
                 QString unavailable, QWidget *parent);

    // Gathers, draws and writes; false with the reason in Status.
    bool MakeReport();
    bool Making() const { return making_; }

    // The file dialogs; when set, they replace the standard ones (tests).
    std::function<QString()> SaveFileDialog;
    std::function<QString()> OpenProfileDialog;

    QLineEdit *AddressesEdit, *ProfileEdit, *SiteEdit, *TechnicianEdit, *FileEdit;
    QComboBox *PaperBox;
    QPushButton *ProfileBrowseButton, *FileBrowseButton, *MakeButton, *CloseButton;
    QProgressBar *Progress;
    QLabel *Status;

public:
    // Close during the gathering stops it (nothing is saved), else it closes the dialog.
    void reject() override;

private:
    bool Fail(const QString &why);

    DeviceConnection &connection_;
    QString line_;
    std::optional<HistoryLocation> history_;
    QString historyProblem_;
    std::atomic<bool> cancel_{false};
    bool making_ = false;
};
