#include "gateway/mqtt/discovery_cleanup.h"

#include "gateway/mqtt/payloads.h"
#include "gateway/mqtt/topics.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <map>

std::vector<OutgoingMessage> RemoveDiscoveryOfUnpolledAddresses(MessagePublisher &publisher,
                                                                DeliveryQueue &queue,
                                                                const GatewayOptions &options,
                                                                const std::string &statusTopic,
                                                                const GatewayLog &log)
{
    std::vector<OutgoingMessage> others;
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
        return others;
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
            if (found == unpolled.end()) {
                others.push_back(message);
                continue;
            }
            if (!IsOwnDiscoveryConfig(message.payload, options.prefix, found->second))
                continue;
            queue.SetState(message.topic, QByteArray());
            if (log)
                log(QStringLiteral("address %1 is no longer polled: its Home Assistant "
                                   "config is removed")
                        .arg(found->second));
        }
    }
    publisher.Unsubscribe(topics);
    return others;
}
