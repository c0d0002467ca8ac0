#include "gateway/line_gateway.h"

#include "gateway/poller.h"

#include <algorithm>
#include <chrono>

std::optional<GatewayStats> RunGateway(DeviceConnection &connection, MessagePublisher &publisher,
                                       BrokerSettings broker, const GatewayOptions &options,
                                       QString *error)
{
    using Clock = std::chrono::steady_clock;
    const std::string statusTopic = options.prefix + "/status";
    broker.will = {statusTopic, QByteArrayLiteral("offline"), 1, true};
    std::string why;
    if (!publisher.Start(broker, &why)) {
        if (error)
            *error =
                QStringLiteral("cannot start the MQTT client: %1").arg(QString::fromStdString(why));
        return std::nullopt;
    }
    DeliveryQueue queue(publisher, options.qos, options.queueLimit, options.log);
    GatewayPoller poller(connection, queue, options);
    queue.SetState(statusTopic, QByteArrayLiteral("online"));
    // A broker that refused our credentials or certificate will refuse them again.
    const auto running = [&] { return !poller.Stopped() && queue.Refusal().isEmpty(); };
    // The first positions should not be made for nobody: give the broker a moment.
    const auto connectBy = Clock::now() + std::chrono::milliseconds(options.connectWaitMs);
    while (!queue.Connected() && running() && Clock::now() < connectBy) {
        publisher.WaitForEvents(50);
        queue.Pump();
    }
    if (!queue.Connected() && running() && options.log)
        options.log(QStringLiteral("polling without the broker for now; %1")
                        .arg(options.qos > 0 ? QStringLiteral("positions wait in the queue")
                                             : QStringLiteral("positions are lost until it is "
                                                              "reached")));

    while (running()) {
        const auto roundStart = Clock::now();
        const bool polled = poller.Round();
        auto next = roundStart + std::chrono::milliseconds(options.everyMs);
        if (!polled) // every unit is failing and none is due yet, or the line is lost
            next = std::max(next, poller.NextDue());
        // Wait for the next round, minding the broker meanwhile.
        while (running()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (left.count() <= 0)
                break;
            publisher.WaitForEvents(static_cast<int>(std::min<long long>(left.count(), 50)));
            queue.Pump();
        }
    }

    GatewayStats stats;
    stats.rounds = poller.Rounds();
    stats.positions = poller.Positions();
    stats.errors = poller.Errors();
    stats.refusal = queue.Refusal();
    if (stats.refusal.isEmpty())
        queue.Drain(options.drainMs);
    if (queue.Connected()) {
        poller.SignOff();
        queue.SetState(statusTopic, QByteArrayLiteral("offline"));
        stats.offlineSent = queue.Drain(1000);
    }
    stats.undelivered = queue.Queued() + queue.InFlight();
    publisher.Stop();
    stats.delivery = queue.Stats();
    return stats;
}
