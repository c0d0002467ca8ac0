#pragma once
#include "service/history/history_entry.h"
#include "service/history/history_location.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "History": the change history as a table, filtered by address, code and time, and exported
// to CSV. It reads the store on its own connection; the writes go on through the recorder.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    HistoryDialog(HistoryLocation location, QWidget *parent);

    // Reads the rows the filters select and shows them; false with the reason shown.
    bool ShowRows();
    void ExportClick();

    // The save dialog; when set, it replaces the standard one (tests).
    std::function<QString()> SaveFileDialog;

    QLineEdit *AddressFilter, *CodeFilter, *SinceFilter, *UntilFilter;
    QPushButton *ShowButton, *ExportButton, *CloseButton;
    QLabel *Status;
    QTableWidget *Table;

private:
    HistoryLocation location_;
    std::vector<HistoryEntry> rows_;
};
