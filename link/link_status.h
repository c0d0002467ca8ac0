#pragma once
#include <cstdint>

// Result word of every port and frame operation: 0 is success, each failure sets its own bit.
using LinkStatus = std::uint32_t;

namespace LinkBit {
constexpr LinkStatus PortAlreadyOpen = 0x1;        // OpenPort: nothing done
constexpr LinkStatus OpenFailed = 0x2;             // OpenPort: opening or preparing failed
constexpr LinkStatus CloseFailed = 0x4;            // ClosePort
constexpr LinkStatus ConfigureFailed = 0x8;        // ConfigurePort
constexpr LinkStatus TimeoutsFailed = 0x10;        // SetPortTimeouts
constexpr LinkStatus ReadStateFailed = 0x20;       // ReadPortState
constexpr LinkStatus WriteStateFailed = 0x40;      // WritePortState
constexpr LinkStatus SelectPortFailed = 0x80;      // any failure of SelectPort
constexpr LinkStatus BaudRateFailed = 0x100;       // any failure of SetBaudRate
constexpr LinkStatus ByteSizeFailed = 0x800;       // any failure of SetByteSize
constexpr LinkStatus ParityFailed = 0x1000;        // any failure of SetParity
constexpr LinkStatus StopBitsFailed = 0x2000;      // any failure of SetStopBits
constexpr LinkStatus ReceiveFailed = 0x4000;       // any failure of ReceiveFrame
constexpr LinkStatus SendFailed = 0x8000;          // any failure of SendFrame
constexpr LinkStatus PurgeFailed = 0x40000;        // PurgePort, passed on by SendFrame
constexpr LinkStatus PortIoError = 0x1000000;      // a write or read call failed
constexpr LinkStatus FrameLengthError = 0x2000000; // short write, or not 14 bytes received
constexpr LinkStatus StartByteError = 0x4000000;   // reply byte 0 is not 0x7C
constexpr LinkStatus AckByteError = 0x8000000;     // reply byte 6 is not 0x3A
constexpr LinkStatus ChecksumError = 0x10000000;   // reply bytes 11/12 do not match
constexpr LinkStatus EndByteError = 0x20000000;    // reply byte 13 is not 0x04
} // namespace LinkBit
