#include "gateway/line_gateway.h"

#include "gateway/poller.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// Home Assistant keeps an entity for as long as the broker keeps its retained config: the
// configs a gateway of this prefix published for addresses it no longer polls are taken away
// (an empty retained message), once, when the broker is first reached. Only configs that are
// ours (our id and our state topic) are touched. The status topic, retained "online" by now,
// is asked for last: the broker sends retained messages in the order asked, so once it comes
// every config there is has come.
void RemoveDiscoveryOfUnpolledAddresses(MessagePublisher &publisher, DeliveryQueue &queue,
                                        const GatewayOptions &options,
                                        const std::string &statusTopic)
{
    constexpr int HighestAddress = 31;
    constexpr int WaitMs = 2000; // a broker that keeps no retained status: what came by then
    std::map<std::string, std::uint8_t> unpolled;
    for (int address = 0; address <= HighestAddress; ++address) {
        const auto value = static_cast<std::uint8_t>(address);
        if (std::find(options.addresses.begin(), options.addresses.end(), value) ==
            options.addresses.end())
            unpolled[DiscoveryTopic(options.discoveryPrefix, options.prefix, value)] = value;
    }
    std::vector<std::string> topics;
    for (const auto &entry : unpolled)
        topics.push_back(entry.first);
    topics.push_back(statusTopic);
    if (!publisher.Subscribe(topics))
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    bool complete = false;
    while (!complete && std::chrono::steady_clock::now() < until) {
        publisher.WaitForEvents(50);
        queue.Pump();
        for (const OutgoingMessage &message : queue.TakeReceived()) {
            if (message.topic == statusTopic) {
                complete = true;
                continue;
            }
            const auto found = unpolled.find(message.topic);
            if (found == unpolled.end() ||
                !IsOwnDiscoveryConfig(message.payload, options.prefix, found->second))
                continue;
            queue.SetState(message.topic, QByteArray());
            if (options.log)
                options.log(QStringLiteral("address %1 is no longer polled: its Home Assistant "
                                           "config is removed")
                                .arg(found->second));
        }
    }
    publisher.Unsubscribe(topics);
}

// "3 units, 2 online; broker connected; 120 rounds": what `systemctl status` shows.
QString StatusLine(const GatewayPoller &poller, const DeliveryQueue &queue)
{
    if (poller.LineLost())
        return QStringLiteral("the serial line is lost; opening it again; broker %1")
            .arg(queue.Connected() ? QStringLiteral("connected") : QStringLiteral("away"));
    return QStringLiteral("%1 units, %2 online; broker %3; %4 rounds")
        .arg(poller.UnitCount())
        .arg(poller.UnitsOnline())
        .arg(queue.Connected() ? QStringLiteral("connected") : QStringLiteral("away"))
        .arg(poller.Rounds());
}

} // namespace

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

    bool discoveryChecked = options.discoveryPrefix.empty();
    bool readyTold = false;
    while (running()) {
        if (!discoveryChecked && queue.Connected()) {
            RemoveDiscoveryOfUnpolledAddresses(publisher, queue, options, statusTopic);
            discoveryChecked = true;
        }
        const auto roundStart = Clock::now();
        const bool polled = poller.Round();
        const ServiceHooks &service = options.service;
        if (!readyTold && service.ready) // the line tried, the broker asked
            service.ready(StatusLine(poller, queue));
        readyTold = true;
        if (service.alive)
            service.alive(StatusLine(poller, queue));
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
            if (options.service.alive)
                options.service.alive(StatusLine(poller, queue));
        }
    }
    if (options.service.stopping)
        options.service.stopping();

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
