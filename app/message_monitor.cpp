/*
 * Shows the message trace in a fixed-size window and lets the operator clear it, save it or ask
 * for timestamps. The lines live in a TextLog that the window only refers to, so the log must
 * outlive it; the view, clearing, saving and closing all work on that one log. The time box and
 * the closing are passed on as signals, for others to act on. Closing hides the window but empties
 * the log, so the next showing starts from an empty trace.
 */
#include "app/message_monitor.h"
#include "app/screen_fit.h"

#include "app/text_log_view.h"
#include "files/whole_file.h"
#include "link/text_log.h"
#include "panels/design_controls.h"
#include "panels/design_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {
// The trace view at {0, 47, 553, 377} fills the window to its edges: 553 wide, and 47 + 377 = 424
// high. Change these numbers together.
constexpr int ClientWidth = 553, ClientHeight = 424;
// Each field name stands over the first digit of that field in a trace line.
const QString HeaderLine =
    QStringLiteral("    SOF   ADD   CMD            ACK   DATA           CHK      EOF");
} // namespace

MessageMonitor::MessageMonitor(TextLog &messageTrace, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , messageTrace_(messageTrace)
{
    setObjectName(QStringLiteral("messageMonitor"));
    setWindowTitle(QStringLiteral("RS232 message"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansFont(11));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DesignColor(DesignColors::FormBackground));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    clearButton = MakeButton(this, "clearButton", {0, 0, 75, 25}, QStringLiteral("clear"));
    headerLabel = MakeLabel(this, "headerLabel", {4, 31, 512, 16}, HeaderLine);
    // Header and trace must share one fixed-pitch font and size, or the field names no longer
    // stand over their digits.
    headerLabel->setFont(MonoFont(13));
    traceView = MakeMemo(this, "traceView", {0, 47, 553, 377}, MemoLook::WhiteOnGrey);
    traceView->setFont(MonoFont(13));
    traceView->setReadOnly(true);
    // A wrapped line would put later fields under the wrong names.
    traceView->setLineWrapMode(QPlainTextEdit::NoWrap);
    ShowTextLog(messageTrace_, traceView);

    // In the free space right of "clear"; off by default, so the trace stays as designed.
    timeCheckBox = new QCheckBox(QStringLiteral("time"), this);
    timeCheckBox->setObjectName(QStringLiteral("timeCheckBox"));
    timeCheckBox->setGeometry(88, 4, 57, 17);
    timeCheckBox->setToolTip(
        QStringLiteral("Start each frame line with the time it crossed the line"));
    saveTraceButton = MakeButton(this, "saveTraceButton", {152, 0, 75, 25}, QStringLiteral("save"));
    saveTraceButton->setToolTip(QStringLiteral("Save the lines shown to a text file"));

    connect(clearButton, &QPushButton::clicked, this, &MessageMonitor::onClearClicked);
    connect(timeCheckBox, &QCheckBox::toggled, this, &MessageMonitor::onTimeToggled);
    connect(saveTraceButton, &QPushButton::clicked, this, &MessageMonitor::onSaveTraceClicked);
}

void MessageMonitor::ShowBeside(QWidget *mainWindow)
{
    if (!placed_) {
        placed_ = true;
        // Placed before show(), so the window doesn't appear somewhere else first and then jump.
        PlaceBeside(this, mainWindow);
    }
    show();
}

void MessageMonitor::onClearClicked()
{
    // Clears the log and not traceView, as saving reads the log's lines, not the view's text.
    messageTrace_.Clear();
}

void MessageMonitor::onClosed()
{
    // The log is emptied before the signal, so whoever handles monitorClosed() finds the trace
    // already empty.
    messageTrace_.Clear();
    emit monitorClosed();
}

// Runs for a close by the title bar or by close(). A plain hide() sends no close event, so it
// keeps the trace and emits nothing.
void MessageMonitor::closeEvent(QCloseEvent *event)
{
    onClosed();
    event->accept(); // hidden, not destroyed: the toggle shows it again
}

void MessageMonitor::onTimeToggled(bool checked)
{
    // Nothing changes in this window itself; the choice is only handed on.
    emit timestampsToggled(checked);
}

void MessageMonitor::onSaveTraceClicked()
{
    const QString path =
        SaveTraceDialog
            ? SaveTraceDialog()
            : QFileDialog::getSaveFileName(this, QStringLiteral("Save message trace"),
                                           QStringLiteral("message_trace.txt"),
                                           QStringLiteral("Text files (*.txt);;All files (*)"));
    // An empty path means the dialog was cancelled, which is no error and is not reported.
    if (path.isEmpty())
        return;
    QByteArray text;
    // Each line gets its own CR LF, the last one included: lines A and B become "A\r\nB\r\n", and
    // an empty log gives an empty file.
    for (const QString &line : messageTrace_.Lines())
        text += line.toUtf8() + "\r\n";
    // Whole or not at all: an earlier file of that name survives a failed save.
    QString error;
    if (SaveWholeFile(path, text, &error))
        return;
    if (ShowErrorBox)
        ShowErrorBox(error);
    else
        QMessageBox::critical(this, QApplication::applicationName(), error);
}
