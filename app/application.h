#pragma once
#include <QApplication>

// The program's application object: title "PX550", our icon and style, and the standard error
// box for an exception that escapes a handler (the window keeps running afterwards).
class Px550Application : public QApplication
{
public:
    Px550Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
