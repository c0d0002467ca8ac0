// The change history in the main window: every write the window makes to a unit becomes a
// row (on the recorder's thread, never in the exchange's way), and "History..." shows them.
#include "app/main_window.h"

#include "app/history_dialog.h"
#include "panels/design_controls.h"
#include "service/history/history_rows.h"
#include "service/parameter_values.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>

void MainWindow::CreateHistoryControls()
{
    // Below "Unit profile...".
    historyButton =
        MakeButton(this, "historyButton", {8, 632, 105, 25}, QStringLiteral("History..."));
    historyButton->setToolTip(QStringLiteral("Every write to a unit: when, by whom, from what "
                                             "to what, and why"));
    connect(historyButton, &QPushButton::clicked, this, &MainWindow::onHistoryClicked);
}

// Callers need only stop on an empty result, because the problem has already gone to
// TellHistoryProblem() by then.
std::optional<HistoryLocation> MainWindow::HistoryLocationOrTell()
{
    QString error;
    auto location = ChosenHistoryLocation({}, &error);
    if (!location)
        TellHistoryProblem(error);
    return location;
}

void MainWindow::TellHistoryProblem(const QString &problem)
{
    if (historyProblemTold_)
        return;
    historyProblemTold_ = true;
    // Not modal: the operator's work on the unit goes on.
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Change history"),
                        problem + QStringLiteral("\n\nThe unit is written all the same. These "
                                                 "writes wait in this window and go into "
                                                 "the history once it can be written; "
                                                 "those still waiting when the program "
                                                 "ends are lost."),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("historyProblemBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

HistoryEntry MainWindow::NewHistoryRow() const
{
    // The model starts with a placeholder version; only one the unit told is worth keeping.
    const QString version = UnitModel.SoftwareVersion != DeviceParameterRecord{}.SoftwareVersion
                                ? QString::fromStdString(UnitModel.SoftwareVersion)
                                : QString();
    return HistoryRowOf(QStringLiteral("px550 " PX550_VERSION), portBox->currentText(),
                        FrameAddress(), UnitModel.Type, version);
}

void MainWindow::RecordWrite(HistoryEntry entry)
{
    if (!history_) {
        const auto location = HistoryLocationOrTell();
        if (!location)
            return;
        // From the recorder's thread: told on the window's. Once the store is back, a later
        // problem is told again.
        const auto problem = [this](const QString &why) {
            QMetaObject::invokeMethod(
                this, [this, why] { TellHistoryProblem(why); }, Qt::QueuedConnection);
        };
        const auto back = [this](const HistoryRecorder::Back &) {
            QMetaObject::invokeMethod(
                this, [this] { historyProblemTold_ = false; }, Qt::QueuedConnection);
        };
        history_ = std::make_unique<HistoryRecorder>(*location, problem, back);
    }
    history_->Record(std::move(entry));
}

void MainWindow::RecordParameterSet(const SetMade &set, std::int32_t before)
{
    const auto info = ParameterOfCode(QString::fromLatin1(ParameterOf(set.parameter).command.code));
    if (!info)
        return;
    // The window reads nothing back: the echo is all it knows of the set.
    VerifiedSet echoed;
    echoed.set = set.reply;
    RecordWrite(ParameterSetRow(NewHistoryRow(), *info, UnitModel.Type, before, set.sent, echoed));
}

void MainWindow::RecordProfileApply(const UnitProfile &file, const ApplyReport &report,
                                    const QString &reason)
{
    HistoryEntry common = NewHistoryRow();
    common.deviceType = QString::fromLatin1(DeviceTypeMnemonic(TypeBeforeApply(file, report)));
    common.reason = reason;
    for (HistoryEntry &row : ApplyHistoryRows(common, report))
        RecordWrite(std::move(row));
}

// Without a recorder nothing has been queued, so there is nothing to wait for and the answer is
// true.
bool MainWindow::FlushHistory()
{
    return !history_ || history_->Flush();
}

void MainWindow::onHistoryClicked()
{
    // exec() below runs its own event loop, so this handler can be entered again while the dialog
    // is open. The pointer marks that time and is cleared afterwards, since the dialog lives on
    // this stack frame.
    if (historyDialog)
        return;
    const auto location = HistoryLocationOrTell();
    if (!location)
        return;
    // What this window wrote a moment ago is in the table.
    FlushHistory();
    HistoryDialog dialog(*location, this);
    historyDialog = &dialog;
    // Rows are filled in before exec(), which returns only once the dialog is closed.
    dialog.ShowRows();
    dialog.exec();
    historyDialog = nullptr;
}
