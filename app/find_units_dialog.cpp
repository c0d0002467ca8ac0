/*
 * Scans the line for units and lets the operator pick one. The first showing queues a scan; Scan
 * runs ScanBus inside its own call, and the progress callback pumps events, so clicks and repaints
 * are handled while Scan is still on the stack. For that reason scanning_ guards Scan, ChooseRow
 * and reject, and cancel_ carries the stop request to the running scan. ShowHits mirrors hits_ row
 * for row, so a table row doubles as an index into hits_ when ChooseRow emits the address.
 */
#include "app/find_units_dialog.h"

#include "params/device_parameters.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

FindUnitsDialog::FindUnitsDialog(ParameterClient &client, QWidget *parent)
    : QDialog(parent)
    , client_(client)
{
    setObjectName(QStringLiteral("FindUnitsDialog"));
    setWindowTitle(QStringLiteral("Find units"));
    Progress = new QProgressBar(this);
    // Provisional: the first progress call of a scan replaces the maximum with the scan's own
    // total.
    Progress->setRange(0, 32);
    Units = new QTableWidget(0, 4, this);
    Units->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Device type"),
                                      QStringLiteral("SW version"), QStringLiteral("Response")});
    Units->verticalHeader()->hide();
    Units->setSelectionBehavior(QAbstractItemView::SelectRows);
    Units->setSelectionMode(QAbstractItemView::SingleSelection);
    Units->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Units->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Summary = new QLabel(this);
    ScanButton = new QPushButton(QStringLiteral("Scan again"), this);
    UseButton = new QPushButton(QStringLiteral("Use unit"), this);
    UseButton->setDefault(true);
    UseButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    ThoroughBox = new QCheckBox(QStringLiteral("Thorough"), this);
    ThoroughBox->setToolTip(QStringLiteral(
        "Ask every address with three tries of 500 ms each: up to 1.5 s per empty address"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ScanButton);
    buttons->addWidget(ThoroughBox);
    buttons->addStretch();
    buttons->addWidget(UseButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Progress);
    layout->addWidget(Units);
    layout->addWidget(Summary);
    layout->addLayout(buttons);
    resize(440, 320);

    connect(ScanButton, &QPushButton::clicked, this, &FindUnitsDialog::Scan);
    // reject is virtual and also serves Escape, so key and button stop a running scan the same
    // way.
    connect(CancelButton, &QPushButton::clicked, this, &FindUnitsDialog::reject);
    connect(UseButton, &QPushButton::clicked, this, [this] { ChooseRow(Units->currentRow()); });
    connect(Units, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ChooseRow(row); });
    // Selection changes also come from the program, when ShowHits empties the table or Scan
    // selects a row; the scanning_ test keeps the button off until the scan is over.
    connect(Units, &QTableWidget::itemSelectionChanged, this,
            [this] { UseButton->setEnabled(!scanning_ && Units->currentRow() >= 0); });
}

void FindUnitsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!scannedOnce_) {
        scannedOnce_ = true;
        // Queued, not called: Scan returns only when the scan is over, and run from here it would
        // hold up the show event for that long.
        QTimer::singleShot(0, this, &FindUnitsDialog::Scan);
    }
}

void FindUnitsDialog::Scan()
{
    // Events handled by the progress callback can call Scan again; a nested run would share
    // cancel_ and hits_ with the outer one.
    if (scanning_)
        return;
    scanning_ = true;
    // Reset before the scan gets the pointer, or a Cancel from the previous scan would still be
    // set.
    cancel_ = false;
    hits_.clear();
    ShowHits();
    ScanButton->setEnabled(false);
    UseButton->setEnabled(false);
    Summary->setText(QStringLiteral("Asking addresses 00-31..."));
    ScanOptions options;
    options.cancel = &cancel_;
    options.thorough = ThoroughBox->isChecked();
    // One step takes a few tens of milliseconds (a full transaction to a silent address up to
    // 1.5 s): between two, the window repaints and a Cancel click is seen.
    options.progress = [this](int done, int total) {
        Progress->setMaximum(total);
        Progress->setValue(done);
        QApplication::processEvents();
    };
    // hits_ is filled only on return, so the table stays empty while the scan runs.
    hits_ = ScanBus(client_, options);
    // Cleared before the row is selected below, since the selection handler and ChooseRow both
    // refuse while it is set.
    scanning_ = false;
    ++scansFinished_;
    ShowHits();
    Summary->setText(
        cancel_ ? QStringLiteral("Scan cancelled: %1 unit(s) found so far").arg(hits_.size())
                : QStringLiteral("%1 unit(s) found").arg(hits_.size()));
    ScanButton->setEnabled(true);
    if (!hits_.empty()) {
        Units->selectRow(0);
        UseButton->setEnabled(true);
    }
}

void FindUnitsDialog::CancelScan()
{
    cancel_ = true;
}

void FindUnitsDialog::reject()
{
    // Cancel during a scan stops the scan; the list found so far stays to choose from.
    if (scanning_) {
        CancelScan();
        return;
    }
    QDialog::reject();
}

void FindUnitsDialog::ShowHits()
{
    // Shrinking drops surplus rows with their items; setItem replaces what is left, and the table
    // owns the new items.
    Units->setRowCount(static_cast<int>(hits_.size()));
    for (int row = 0; row < static_cast<int>(hits_.size()); ++row) {
        const ScanHit &hit = hits_[static_cast<std::size_t>(row)];
        const char *type = DeviceTypeMnemonic(hit.deviceType);
        // Two digits, zero-filled: address 7 shows as "07". A type without a mnemonic or an empty
        // version shows as "?".
        const QString texts[] = {QStringLiteral("%1").arg(hit.address, 2, 10, QLatin1Char('0')),
                                 type ? QString::fromLatin1(type) : QStringLiteral("?"),
                                 hit.softwareVersion.isEmpty() ? QStringLiteral("?")
                                                               : hit.softwareVersion,
                                 QStringLiteral("%1 ms").arg(hit.responseMs)};
        for (int column = 0; column < 4; ++column)
            Units->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
}

void FindUnitsDialog::ChooseRow(int row)
{
    // currentRow() is -1 when nothing is selected, so "Use unit" can pass a row that does not
    // exist.
    if (scanning_ || row < 0 || row >= static_cast<int>(hits_.size()))
        return;
    emit unitChosen(hits_[static_cast<std::size_t>(row)].address);
    accept();
}
