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

// Count of reply bytes stored by the last ReceiveFrame.
extern int ReceiveCounter;
