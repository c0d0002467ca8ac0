#pragma once
#include "params/device_parameters.h"
#include "service/gateway_delivery.h"
#include "service/gateway_options.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct DeviceConnection;

// Asks the units for their positions round-robin over the connection's transaction and hands
// the messages to the delivery queue: PREFIX/<address>/position for each answer,
// PREFIX/<address>/info once per unit (again after it failed), PREFIX/<address>/error when a
// unit stops answering.
class GatewayPoller
{
public:
    using Clock = std::chrono::steady_clock;

    GatewayPoller(DeviceConnection &connection, DeliveryQueue &queue,
                  const GatewayOptions &options);

    // One round: every unit that is due, once. False when none was due.
    bool Round();
    // When the next failing unit is due.
    Clock::time_point EarliestRetry() const;
    bool Stopped() const { return options_.stop && options_.stop->load(); }

    long long Rounds() const { return rounds_; }
    long long Positions() const { return positions_; }
    long long Errors() const { return errors_; }

private:
    struct Unit
    {
        std::uint8_t address = 0;
        bool known = false; // its info was read since it last failed
        DeviceParameterRecord record;
        bool failing = false;
        QString error;
        Clock::time_point nextTry{};
    };

    std::string Topic(std::uint8_t address, const char *leaf) const;
    void Log(const QString &line) const;
    void Poll(Unit &unit);
    void Failed(Unit &unit, const QString &what);
    void TrimConnectionMemory();

    DeviceConnection &connection_;
    DeliveryQueue &queue_;
    const GatewayOptions &options_;
    std::vector<Unit> units_;
    long long rounds_ = 0;
    long long positions_ = 0;
    long long errors_ = 0;
};
