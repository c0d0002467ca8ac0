// Cyclic reading: Start, Stop and the timer that collects the unit's position frames.
#include "app/Unit1.h"

#include "params/entry_text.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

void TForm1::SetAcquisitionLocks(bool locked)
{
    // While the unit streams, nothing else may send a command.
    for (QWidget *container : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(GroupBox3),
                               static_cast<QWidget *>(GroupBox4), static_cast<QWidget *>(Panel1),
                               static_cast<QWidget *>(Panel2)})
        container->setEnabled(!locked);
}

void TForm1::Button4Click()
{
    const CycleTimeChoice choice = ChooseCycleTime(LeadingNumber(Edit2->text()));
    if (choice.corrected)
        Edit2->setText(QString::number(choice.cycleMs));
    // The stream goes to the unit's own Address as last read or set, not the address box's.
    const auto address = static_cast<std::uint8_t>(Connection.Record().Address);
    if (!Connection.Acquisition.StartCyclicTransmission(address, choice.cycleMs))
        return; // a stream that was running goes on
    // Several ticks per frame, so a frame waits at most a tenth of the cycle to be collected.
    Timer1->setInterval(choice.cycleMs / 10);
    SetAcquisitionLocks(true);
    ProgressBar1->setValue(0);
    Timer1->start();
    Connection.MessageTrace.Append(QStringLiteral("  "));
}

void TForm1::Button5Click()
{
    const auto address = static_cast<std::uint8_t>(Connection.Record().Address);
    if (!Connection.Acquisition.StopCyclicTransmission(address).stopped)
        return; // still streaming; a second Stop can end it
    EndAcquisition();
}

void TForm1::EndAcquisition()
{
    Timer1->stop();
    ProgressBar1->setValue(0);
    SetAcquisitionLocks(false);
}

void TForm1::Timer1Timer()
{
    // The bar shows activity, not progress: past its maximum it starts again.
    const int next = ProgressBar1->value() + 1;
    ProgressBar1->setValue(next > ProgressBar1->maximum() ? ProgressBar1->minimum() : next);
    if (Connection.Acquisition.ReceiveCyclicFrame() == CyclicFrame::Position)
        DisplayPosition(Connection.Record().Position);
}
