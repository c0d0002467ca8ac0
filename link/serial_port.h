#pragma once
#include "link_status.h"
#include "serial_driver.h"

#include <string>
#include <vector>

// The one serial port of the program, Closed or Open.
extern bool PortIsOpen;
extern std::string PortName;   // as the operator chose it; any length
extern std::string DevicePath; // what is handed to the driver
extern PortSettings LineSettings;
extern PortTimeouts LineTimeouts;
constexpr std::uint32_t PortQueueBytes = 8192;

// Port names sorted case-insensitively as text ("COM10" before "COM2"). The list is reused.
const std::vector<std::string> &ListSerialPorts();
extern std::vector<std::string> PortList;

LinkStatus OpenPort();        // 0, PortAlreadyOpen or OpenFailed
LinkStatus ClosePort();       // 0 or CloseFailed
LinkStatus PurgePort();       // 0 or PurgeFailed
LinkStatus ConfigurePort();   // 0 or ConfigureFailed
LinkStatus SetPortTimeouts(); // 0 or TimeoutsFailed
LinkStatus ReadPortState();   // 0 or ReadStateFailed
LinkStatus WritePortState();  // 0 or WriteStateFailed
LinkStatus SelectPort(const std::string &name);
LinkStatus SetBaudRate(std::int32_t baudRate);
LinkStatus SetByteSize(std::uint8_t dataBits);
LinkStatus SetParity(std::uint8_t parityCode);
LinkStatus SetStopBits(std::uint8_t stopBitsCode);

// Back to the state of program start (closed, empty name). For tests and tools.
void ResetPortState();
