#pragma once
#include "lend/lend_protocol.h"

struct DeviceConnection;

// Runs one lent request on the gateway's own connection to the line, on the line's thread,
// between two polls: the exchange whole, with what the link logged meanwhile.
LentResult RunLentRequest(DeviceConnection &connection, const LentRequest &request);
