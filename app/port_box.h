#pragma once

#include <QStringList>

class DeviceLink;
class QComboBox;

// The platform's four usual first port names, offered where the system lists none.
QStringList FallbackPortNames();

// Our additions to the serial port box: its list is read again each time it drops down, and
// the drop-down shows each port's description beside its path, wide enough to tell
// /dev/ttyUSB0 from /dev/ttyUSB1. The box's text stays the path, and what the operator typed
// stays typed.
void MakePortBoxLive(QComboBox *box, DeviceLink &link);

// Refills the list now: the system's ports sorted as at start, or the four usual names when the
// system lists none; the text shown is kept.
void RefreshPortBox(QComboBox *box, DeviceLink &link);
