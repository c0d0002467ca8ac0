#include "gateway/mqtt/topics.h"

namespace {

const char *LeafOf(UnitTopic topic)
{
    switch (topic) {
    case UnitTopic::Position:
        return "position";
    case UnitTopic::Info:
        return "info";
    case UnitTopic::Availability:
        return "availability";
    case UnitTopic::Error:
        return "error";
    case UnitTopic::Drift:
        return "drift";
    case UnitTopic::Set:
        return "set";
    case UnitTopic::SetResult:
        return "set/result";
    }
    return "";
}

} // namespace

std::string LinePrefix(const std::string &gatewayPrefix, const std::string &lineName)
{
    return lineName.empty() ? gatewayPrefix : gatewayPrefix + '/' + lineName;
}

std::string StatusTopic(const std::string &prefix)
{
    return prefix + "/status";
}

std::string TopicOf(const std::string &linePrefix, std::uint8_t address, UnitTopic topic)
{
    return linePrefix + '/' + std::to_string(address) + '/' + LeafOf(topic);
}

std::optional<std::uint8_t> AddressOfTopic(const std::string &topic, const std::string &linePrefix,
                                           UnitTopic kind)
{
    const std::string leaf = std::string("/") + LeafOf(kind);
    if (topic.size() <= linePrefix.size() + leaf.size() + 1 ||
        topic.compare(0, linePrefix.size(), linePrefix) != 0 || topic[linePrefix.size()] != '/' ||
        topic.compare(topic.size() - leaf.size(), leaf.size(), leaf) != 0)
        return std::nullopt;
    const std::string number =
        topic.substr(linePrefix.size() + 1, topic.size() - linePrefix.size() - 1 - leaf.size());
    // As TopicOf writes it: decimal digits, no leading zero, 0..255.
    if (number.empty() || number.size() > 3 || (number.size() > 1 && number[0] == '0') ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int address = std::stoi(number);
    if (address > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(address);
}

std::string DiscoveryObjectId(const std::string &linePrefix, std::uint8_t address)
{
    std::string id = "px550_";
    for (char c : linePrefix) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        id += plain ? c : '_';
    }
    return id + '_' + std::to_string(address);
}

std::string DiscoveryTopic(const std::string &discoveryPrefix, const std::string &linePrefix,
                           std::uint8_t address)
{
    return discoveryPrefix + "/sensor/" + DiscoveryObjectId(linePrefix, address) + "/config";
}
