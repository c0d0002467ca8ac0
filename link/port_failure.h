#pragma once
#include <QString>
#include <string>

// Why a port would not open, in words a person can act on, naming the path that was tried (see
// ResolvePortPath): no such device; permission denied (with the dialout hint where it helps);
// busy (and who holds it, where the system tells); not a serial port; else the system's own
// words. `driverError` is what the driver said (SerialDriver::LastOpenError), possibly empty.
QString PortOpenFailureReason(const std::string &port, const std::string &driverError);

// The driver's words for a device another opener holds; `holders` as PortHolders gives them,
// possibly empty. PortOpenFailureReason reads them back.
std::string BusyOpenError(const std::string &holders);

// True when `port` leads to a regular file: opening it as a port would only confuse the file.
bool IsRegularFile(const std::string &port);

// Whether "add your user to the dialout group" helps a refused opener: only when the device
// belongs to that group, the user is not in it, and the user is not root (root is never refused
// for want of a group).
struct DeviceAccess
{
    std::string deviceGroup;
    bool userInGroup = false;
    bool root = false;
};
bool DialoutHintHelps(const DeviceAccess &access);
