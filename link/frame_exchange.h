#pragma once
#include "device_frame.h"
#include "link_status.h"

constexpr int ReplyTimeBudgetMs = 500;
constexpr int PauseBeforeSendMs = 10;
constexpr int PauseAfterEmptyReadMs = 2;

// Waits 10 ms, clears both buffers, purges the port and writes the request.
LinkStatus SendFrame(std::uint8_t address, const CommandCode &command, const FrameData &data);
// Reads up to 14 bytes one at a time within the 500 ms budget and checks the frame bytes.
LinkStatus ReceiveFrame();

// Throws away incoming bytes until the line has been quiet for quietMs (or maxMs have passed),
// so the next ReceiveFrame starts on a frame boundary of a stream. Returns the bytes discarded.
int DiscardUntilQuiet(int quietMs, int maxMs);
constexpr int StreamResyncQuietMs = 5;  // about five byte times at 9600 baud
constexpr int StreamResyncMaxMs = 200; // a line that never goes quiet must not stall the program

// Count of reply bytes stored by the last ReceiveFrame.
extern int ReceiveCounter;
