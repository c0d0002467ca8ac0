#pragma once
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The message monitor: every frame on the line, one hexadecimal line each, under a header
// that names the frame fields. Shown and hidden with the main window's toggle button, whose
// caption is the monitor's state; closing it hides it and resets that caption.
class TForm3 : public QWidget
{
    Q_OBJECT
public:
    // `monitorToggle` is the main window's Button51; `owner` destroys this window with it.
    TForm3(QPushButton *monitorToggle, QWidget *owner);

    // Shows the window to the right of `mainWindow` the first time, where it was since.
    void ShowBeside(QWidget *mainWindow);

    void Button1Click(); // clear
    void FormClose();

    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPushButton *Button1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *monitorToggle_;
    bool placed_ = false;
};
