/*
 * Shows a message trace in a fixed-size window and lets the operator clear it, switch time stamps
 * or save it. ShowTextLog ties the log to Memo1, and clearing, closing and saving all work on the
 * log rather than on the text box. Closing and the time box are passed on as signals, so this
 * window never touches the link itself; the main window connects them.
 */
#include "app/Unit3.h"

#include "app/text_log_view.h"
#include "link/text_log.h"
#include "panels/design_controls.h"
#include "panels/design_style.h"
#include "service/whole_file.h"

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
constexpr int ClientWidth = 553, ClientHeight = 424;
// Each field name stands over the first digit of that field in a trace line.
const QString HeaderLine =
    QStringLiteral("    SOF   ADD   CMD            ACK   DATA           CHK      EOF");
} // namespace

// Qt::Window makes this a separate top-level window even though it has a parent, and the parent
// still deletes it.
TForm3::TForm3(TextLog &messageTrace, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , messageTrace_(messageTrace)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("RS232 message"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansFont(11));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DesignColor(DesignColors::FormBackground));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    Button1 = MakeButton(this, "Button1", {0, 0, 75, 25}, QStringLiteral("clear"));
    Label1 = MakeLabel(this, "Label1", {4, 31, 512, 16}, HeaderLine);
    Label1->setFont(MonoFont(13));
    Memo1 = MakeMemo(this, "Memo1", {0, 47, 553, 377}, MemoLook::WhiteOnGrey);
    // Same font and size as the header label: the field names stand over their columns only while
    // the two match.
    Memo1->setFont(MonoFont(13));
    Memo1->setReadOnly(true);
    // A wrapped frame would continue under the wrong field names.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ShowTextLog(messageTrace_, Memo1);

    // In the free space right of "clear"; off by default, so the trace stays as designed.
    TimeCheckBox = new QCheckBox(QStringLiteral("time"), this);
    TimeCheckBox->setObjectName(QStringLiteral("TimeCheckBox"));
    TimeCheckBox->setGeometry(88, 4, 57, 17);
    TimeCheckBox->setToolTip(
        QStringLiteral("Start each frame line with the time it crossed the line"));
    SaveTraceButton = MakeButton(this, "SaveTraceButton", {152, 0, 75, 25}, QStringLiteral("save"));
    SaveTraceButton->setToolTip(QStringLiteral("Save the lines shown to a text file"));

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(TimeCheckBox, &QCheckBox::toggled, this, &TForm3::TimeCheckBoxToggled);
    connect(SaveTraceButton, &QPushButton::clicked, this, &TForm3::SaveTraceButtonClick);
}

void TForm3::ShowBeside(QWidget *mainWindow)
{
    // Placed only once, so later calls leave the window where the operator moved it.
    if (!placed_) {
        placed_ = true;
        const QRect main = mainWindow->frameGeometry();
        QPoint place(main.right() + 8, main.top());
        if (const QScreen *screen = mainWindow->screen()) {
            const QRect room = screen->availableGeometry();
            // With a screen spanning x 0 to 1919 and the main window's right edge at 1500,
            // place.x() is 1508 and 1508 + 553 = 2061 does not fit, so the window is centred at x
            // = 959 - 276 = 683. Without a screen it stays beside the main window.
            if (place.x() + width() > room.right())
                place = room.center() - QPoint(width() / 2, height() / 2);
        }
        move(place);
    }
    show();
}

void TForm3::Button1Click()
{
    messageTrace_.Clear();
}

// Reached only through a close event. The toggle hides the window with hide(), which does not come
// here, and clears the trace itself.
void TForm3::FormClose()
{
    messageTrace_.Clear();
    emit monitorClosed();
}

void TForm3::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept(); // hidden, not destroyed: the toggle shows it again
}

void TForm3::TimeCheckBoxToggled(bool checked)
{
    emit timestampsToggled(checked);
}

void TForm3::SaveTraceButtonClick()
{
    const QString path =
        SaveTraceDialog
            ? SaveTraceDialog()
            : QFileDialog::getSaveFileName(this, QStringLiteral("Save message trace"),
                                           QStringLiteral("message_trace.txt"),
                                           QStringLiteral("Text files (*.txt);;All files (*)"));
    // A cancelled dialog gives an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    // Each line, the last included, ends in CR LF on every platform; an empty trace gives an empty
    // file.
    QByteArray text;
    for (const QString &line : messageTrace_.Lines())
        text += line.toUtf8() + "\r\n";
    // Whole or not at all: an earlier file of that name survives a failed save.
    QString error;
    if (SaveWholeFile(path, text, &error))
        return;
    // When set, the hook takes the place of the modal box, which would block until someone
    // dismisses it.
    if (ShowErrorBox)
        ShowErrorBox(error);
    else
        QMessageBox::critical(this, QApplication::applicationName(), error);
}
