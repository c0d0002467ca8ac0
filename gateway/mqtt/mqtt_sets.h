#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_worker.h"
#include "gateway/mqtt/message_publisher.h"
#include "service/unit_set_result.h"

#include <functional>
#include <string>
#include <vector>

class DeliveryQueue;
class PlantBus;

// Sets over MQTT (LINE/ADDR/set, opt-in): each unit's set topic subscribed on every connection
// (the broker forgets a client's subscriptions) and again after a reload; a request refused at
// once when sets are off or it does not read, else run by its line between two polls; the
// result goes to .../set/result either way, and what came of a set that ran onto the bus (for
// the change history).
class MqttSets
{
public:
    using Enqueue = std::function<void(int line, LineJob job)>;
    MqttSets(MessagePublisher &publisher, DeliveryQueue &queue, PlantBus &bus, bool allowSet,
             GatewayLog log, Enqueue enqueue);

    void DeclareLines(const std::vector<LineSetup> &lines);
    // Subscribes (again) when connected and the topics or the connection changed.
    void Subscribe();

private:
    void Handle(const OutgoingMessage &message);
    void Run(int index, std::uint8_t address, const OutgoingMessage &message);
    void Ran(const QString &line, const UnitSetResult &ran, const std::string &resultTopic,
             const QString &topicText);
    void Log(const QString &line) const;

    MessagePublisher &publisher_;
    DeliveryQueue &queue_;
    PlantBus &bus_;
    const bool allowSet_;
    const GatewayLog log_;
    const Enqueue enqueue_;
    std::vector<LineSetup> lines_;
    std::vector<std::string> topics_; // subscribed to
    long long subscribedAt_ = -1;     // on that connection (the broker's count)
};
