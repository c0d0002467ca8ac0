#pragma once
#include "gateway/delivery.h"
#include "gateway/message_publisher.h"
#include "gateway/options.h"
#include "gateway/payloads.h"

#include <QString>
#include <optional>

struct DeviceConnection;

struct GatewayStats
{
    long long rounds = 0;
    long long positions = 0; // position messages made
    long long errors = 0;    // error messages made
    DeliveryStats delivery;
    std::size_t undelivered = 0; // still queued or unacknowledged at the end
    bool offlineSent = false;    // the status "offline" reached the broker
    QString refusal; // why the broker refused our credentials or certificate; the run ended
};

// The line gateway's run: connects to the broker, polls the units (gateway_poller) and
// delivers their messages (gateway_delivery), with PREFIX/status "online" (and "offline" as
// the will and at the end). Runs until options.stop turns true or the broker refuses us for
// good (stats.refusal); none when the publisher could not start (error says why). A broker
// that is away and a lost line are waited for, however long.
std::optional<GatewayStats> RunGateway(DeviceConnection &connection, MessagePublisher &publisher,
                                       BrokerSettings broker, const GatewayOptions &options,
                                       QString *error);
