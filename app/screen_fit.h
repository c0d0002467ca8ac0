#pragma once
#include <QRect>

class QWidget;

// Shows `window` centred in `available` (the screen's free area). When the window does not fit
// (HiDPI scaling, a small laptop screen), it is shown inside a scrolling frame of the screen's
// size instead, so no control is out of reach; at normal size nothing changes. Returns the
// top-level widget shown: `window` itself or the frame, which closes the window with it.
QWidget *ShowFitted(QWidget *window, const QRect &available);

// Moves `window` to the right of `mainWindow`, top edges level, or to the middle of the screen
// when there is no room there (a companion window: the monitor, the trend).
void PlaceBeside(QWidget *window, QWidget *mainWindow);
