// Cyclic reading: Start, Stop and the timer that collects the unit's position frames.
#include "app/main_window.h"

#include "params/entry_text.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

void MainWindow::SetAcquisitionLocks(bool locked)
{
    // While the unit streams, nothing else may send a command.
    for (QWidget *container :
         {static_cast<QWidget *>(deviceTypeGroup), static_cast<QWidget *>(readParametersGroup),
          static_cast<QWidget *>(setParametersGroup), static_cast<QWidget *>(displayModePanel),
          static_cast<QWidget *>(positionPanel)})
        container->setEnabled(!locked);
}

void MainWindow::onCyclicStartClicked()
{
    const CycleTimeChoice choice = ChooseCycleTime(LeadingNumber(cycleTimeEdit->text()));
    if (choice.corrected)
        cycleTimeEdit->setText(QString::number(choice.cycleMs));
    // The stream goes to the unit's own Address as last read or set, not the address box's.
    const auto address = static_cast<std::uint8_t>(UnitModel.Address);
    if (!Connection.Acquisition.StartCyclicTransmission(address, choice.cycleMs).ok)
        return; // a stream that was running goes on
    // Several ticks per frame, so a frame waits at most a tenth of the cycle to be collected.
    acquisitionTimer->setInterval(choice.cycleMs / 10);
    SetAcquisitionLocks(true);
    acquisitionProgress->setValue(0);
    acquisitionTimer->start();
    Connection.MessageTrace.Append(QStringLiteral("  "));
}

void MainWindow::onCyclicStopClicked()
{
    const auto address = static_cast<std::uint8_t>(UnitModel.Address);
    if (!Connection.Acquisition.StopCyclicTransmission(address).stopped)
        return; // still streaming; a second Stop can end it
    EndAcquisition();
}

void MainWindow::EndAcquisition()
{
    acquisitionTimer->stop();
    acquisitionProgress->setValue(0);
    SetAcquisitionLocks(false);
}

void MainWindow::onAcquisitionTick()
{
    if (waitDepth_ > 0) {
        // Due while a handler waits for the unit (a second Start, a Stop): never a tick inside
        // a transaction. Not made up when the handler returns either: the timer's next tick,
        // which the main loop delivers like any other, collects the frame. A tick replayed from
        // the end of the exchange would run its wait ahead of the operator's queued input, and
        // every tick due inside that wait would chain into the next one.
        return;
    }
    // The bar shows activity, not progress: past its maximum it starts again.
    const int next = acquisitionProgress->value() + 1;
    acquisitionProgress->setValue(
        next > acquisitionProgress->maximum() ? acquisitionProgress->minimum() : next);
    if (const CyclicReceipt receipt = Connection.Acquisition.ReceiveCyclicFrame();
        receipt.frame == CyclicFrame::Position) {
        UnitModel.Position = receipt.count;
        DisplayPosition(UnitModel.Position);
    }
}
