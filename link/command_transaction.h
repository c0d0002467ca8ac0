#pragma once
#include "device_frame.h"
#include "link_status.h"

// The request of the next transaction; every caller fills all of it.
struct CommandRequestRecord
{
    std::uint8_t address = 0;
    CommandCode command{'\0', '\0', '\0', '\0'};
    FrameData data{0, 0, 0, 0};
};
extern CommandRequestRecord CommandRequest;
extern DeviceFrame LastReply;
extern LinkStatus LastSendStatus;
extern LinkStatus LastReceiveStatus;
constexpr int CommandAttempts = 3;

// Sends CommandRequest and waits for its reply, up to three attempts. True when a reply with
// the request's address and first command character was accepted into LastReply.
bool ExecuteCommand();

// One StatusLog line per failed frame test of a receive status, in the fixed order.
void AppendReceiveErrors(LinkStatus receiveStatus);
