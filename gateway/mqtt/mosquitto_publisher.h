#pragma once
#include "gateway/mqtt/message_publisher.h"

#include <memory>

// A MessagePublisher on a real broker through libmosquitto, with a network thread of its own:
// the serial line never waits for the network, and the network never waits for the line.
// The only file of the program that sees the client library.
std::unique_ptr<MessagePublisher> MakeMosquittoPublisher();
