#pragma once
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TextLog;

// The main window's monitor button reads so while the monitor is shown or hidden.
inline const QString MonitorShownCaption = QStringLiteral("View message   <<");
inline const QString MonitorHiddenCaption = QStringLiteral("View message   >>");

// The message monitor: every frame on the line, one hexadecimal line each, under a header
// that names the frame fields. Shown and hidden with the main window's toggle button; closing
// it hides it, clears the trace and tells the main window.
class MessageMonitor : public QWidget
{
    Q_OBJECT
public:
    // Shows `messageTrace`; `owner` destroys this window with it.
    MessageMonitor(TextLog &messageTrace, QWidget *owner);

    // Shows the window to the right of `mainWindow` the first time, where it was since.
    void ShowBeside(QWidget *mainWindow);

    void onClearClicked(); // clear
    void onClosed();
    // Our additions beside "clear": timestamps on the frame lines, and saving the trace.
    void onTimeToggled(bool checked);
    void onSaveTraceClicked();

    QLabel *headerLabel;
    QPlainTextEdit *traceView;
    QPushButton *clearButton;
    QCheckBox *timeCheckBox;
    QPushButton *saveTraceButton;

    // The save dialog and the error box; when set, they replace the standard ones (tests).
    std::function<QString()> SaveTraceDialog;
    std::function<void(const QString &)> ShowErrorBox;

signals:
    void monitorClosed();
    void timestampsToggled(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TextLog &messageTrace_;
    bool placed_ = false;
};
