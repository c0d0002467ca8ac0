#pragma once
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the line gateway is asked to do: where it publishes and how it polls.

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
