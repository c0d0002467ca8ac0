#pragma once
#include "gateway/mqtt/message_publisher.h"
#include "gateway/config/options.h"

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

struct DeliveryStats
{
    long long sent = 0;      // handed to the client
    long long delivered = 0; // acknowledged by the broker (QoS 1) or written (QoS 0)
    long long dropped = 0;   // QoS 1: the oldest of a full queue; QoS 0: made while offline
    long long connects = 0;  // connections the broker accepted, the first one included
};

// Carries the gateway's messages to the publisher, on the gateway's thread.
// State (the status, each unit's info) is retained: the latest per topic is kept and sent
// again on every connection, before anything else, so a broker that restarted without its
// store knows it again. Other messages at QoS 1 wait in a bounded queue while the broker is
// away; when it is full the oldest goes. At QoS 0 what is made while offline is lost.
class DeliveryQueue
{
public:
    DeliveryQueue(MessagePublisher &publisher, int qos, std::size_t limit, GatewayLog log);

    void SetState(const std::string &topic, const QByteArray &payload);
    void Send(const std::string &topic, const QByteArray &payload);
    // Takes the publisher's events and hands over what waits, as far as the window allows.
    void Pump();
    // Pumps until nothing waits or timeoutMs have passed; true when nothing waits.
    bool Drain(int timeoutMs);

    bool Connected() const { return connected_; }
    // Why the broker refused our credentials or certificate for good; empty while it has not.
    const QString &Refusal() const { return refusal_; }
    std::size_t Queued() const { return queue_.size(); }
    std::size_t InFlight() const { return inFlight_.size(); }
    const DeliveryStats &Stats() const { return stats_; }
    // Messages on topics the gateway subscribed to, since the last call, oldest first.
    std::vector<OutgoingMessage> TakeReceived() { return std::exchange(received_, {}); }

    // QoS 1 messages handed over and not yet acknowledged, at most.
    static constexpr std::size_t Window = 20;

private:
    bool Hand(const OutgoingMessage &message);
    void SendStates();

    MessagePublisher &publisher_;
    int qos_;
    std::size_t limit_;
    GatewayLog log_;
    bool connected_ = false;
    QString refusal_;
    std::vector<OutgoingMessage> states_;
    std::deque<OutgoingMessage> queue_;
    std::vector<OutgoingMessage> received_;
    std::unordered_map<int, int> inFlight_; // message id -> QoS
    DeliveryStats stats_;
    long long droppedAtLastReport_ = 0;
};
