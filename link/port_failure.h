#pragma once
#include <QString>
#include <string>

// Why a port would not open, in words a person can act on: no such device; permission denied
// (with the dialout hint on Linux); busy; not a serial port; else the system's own words.
// `driverError` is what the driver said (SerialDriver::LastOpenError), possibly empty.
QString PortOpenFailureReason(const std::string &port, const std::string &driverError);

// True when `port` names a regular file: opening it as a port would only confuse the file.
bool IsRegularFile(const std::string &port);
