#pragma once
#include "params/device_parameters.h"
#include "service/message_publisher.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct DeviceConnection;

// Where the gateway publishes: mqtt://HOST[:PORT][/PREFIX]. Port 1883 and prefix "px550" when
// left out; an IPv6 host goes in brackets.
struct BrokerUrl
{
    std::string host;
    int port = 1883;
    std::string prefix = "px550";
};
std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error);

using GatewayLog = std::function<void(const QString &line)>;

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
    std::size_t Queued() const { return queue_.size(); }
    std::size_t InFlight() const { return inFlight_.size(); }
    const DeliveryStats &Stats() const { return stats_; }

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
    std::vector<OutgoingMessage> states_;
    std::deque<OutgoingMessage> queue_;
    std::unordered_map<int, int> inFlight_; // message id -> QoS
    DeliveryStats stats_;
    long long droppedAtLastReport_ = 0;
};

struct GatewayOptions
{
    std::vector<std::uint8_t> addresses;
    int everyMs = 1000; // a round over every unit starts this often; 0: back to back
    std::string prefix = "px550";
    int qos = 0;
    std::size_t queueLimit = 10000;
    // A unit that stopped answering is asked again this often, once, briefly, so the others
    // keep their pace.
    int retryMs = 1000;
    int probeBudgetMs = 100;
    // At the start, how long to wait for the broker before polling without it.
    int connectWaitMs = 2000;
    // At the end, how long what is queued may take to reach the broker.
    int drainMs = 3000;
    const std::atomic<bool> *stop = nullptr;
    GatewayLog log;
};

struct GatewayStats
{
    long long rounds = 0;
    long long positions = 0; // position messages made
    long long errors = 0;    // error messages made
    DeliveryStats delivery;
    std::size_t undelivered = 0; // still queued or unacknowledged at the end
    bool offlineSent = false;    // the status "offline" reached the broker
};

// Polls the units' positions round-robin over the connection's transaction and publishes
// PREFIX/<address>/position for each, PREFIX/<address>/info once per unit (again after it
// failed), PREFIX/<address>/error when a unit stops answering, and PREFIX/status "online"
// (with "offline" as the will and at the end). Runs until options.stop turns true; none when
// the publisher could not start (error says why).
std::optional<GatewayStats> RunGateway(DeviceConnection &connection, MessagePublisher &publisher,
                                       BrokerSettings broker, const GatewayOptions &options,
                                       QString *error);

// The "unit" of a position message: how the window shows the record's count.
// "mm", "inch", "ifrct" or "deg" (a rotary encoder shown modulo 360); "" when unknown.
const char *PositionUnitName(const DeviceParameterRecord &record);
// {"time": ..., "address": N, "count": C, "text": "...", "unit": "..."} on one line.
QByteArray PositionJson(const QDateTime &time, std::uint8_t address,
                        const DeviceParameterRecord &record, double count);
