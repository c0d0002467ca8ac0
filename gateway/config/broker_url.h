// The broker's address as given to --mqtt: read, checked, and shown without a password.
#pragma once
#include <QString>
#include <optional>
#include <string>

// Where the gateway publishes: mqtt://HOST[:PORT][/PREFIX], or mqtts:// for TLS. Port 1883
// (8883 with TLS) and prefix "px550" when left out; an IPv6 host goes in brackets.
struct BrokerUrl
{
    std::string host;
    int port = 1883;
    std::string prefix = "px550";
    bool tls = false;
};
std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error);
