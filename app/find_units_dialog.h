#pragma once
#include "service/bus_scan.h"

#include <QDialog>
#include <atomic>
#include <vector>

class ParameterClient;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Find units": asks every address 00-31 of the line who is there (the shared bus scan), with
// a progress bar and a Cancel that stops it within one address; lists address, device type,
// software version and response time. Choosing a unit hands its address to the window.
class FindUnitsDialog : public QDialog
{
    Q_OBJECT
public:
    FindUnitsDialog(ParameterClient &client, QWidget *parent);

    // Runs the scan now (the dialog runs it once when shown). The window keeps repainting.
    void Scan();
    void CancelScan();
    bool Scanning() const { return scanning_; }
    int ScansFinished() const { return scansFinished_; }
    const std::vector<ScanHit> &Hits() const { return hits_; }
    // Chooses the unit of a table row: emits unitChosen and closes.
    void ChooseRow(int row);

    QProgressBar *Progress;
    QTableWidget *Units;
    QLabel *Summary;
    QPushButton *ScanButton, *UseButton, *CancelButton;
    // Asks every address with the full transaction on the next scan (slow; for a line where
    // late replies collide).
    QCheckBox *ThoroughBox;

signals:
    void unitChosen(int address);

public:
    // Cancel: during a scan it stops the scan (the units found so far stay to choose from),
    // else it closes the dialog.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowHits();

    ParameterClient &client_;
    std::vector<ScanHit> hits_;
    std::atomic<bool> cancel_{false};
    bool scanning_ = false;
    bool scannedOnce_ = false;
    int scansFinished_ = 0;
};
