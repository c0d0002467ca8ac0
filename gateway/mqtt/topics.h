#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The gateway's topic layout, made and read here only:
//   PREFIX/status                    the gateway: "online", "offline" (its will)
//   LINE/status                      a named line while lent: "lent", then "online"
//   LINE/ADDR/position|info|availability|error|drift
//   LINE/ADDR/set, LINE/ADDR/set/result
//   DISCOVERY/sensor/px550_LINE_ADDR/config   Home Assistant's config of a unit
// where LINE is PREFIX for the one-line form and PREFIX/NAME for a named line.

enum class UnitTopic { Position, Info, Availability, Error, Drift, Set, SetResult };

std::string LinePrefix(const std::string &gatewayPrefix, const std::string &lineName);
std::string StatusTopic(const std::string &prefix);
std::string TopicOf(const std::string &linePrefix, std::uint8_t address, UnitTopic topic);
// The address whose topic `topic` is, under `linePrefix`; none for any other topic.
std::optional<std::uint8_t> AddressOfTopic(const std::string &topic, const std::string &linePrefix,
                                           UnitTopic kind);

// Home Assistant takes letters, digits, _ and - in an object id: px550_plant_line1_5.
std::string DiscoveryObjectId(const std::string &linePrefix, std::uint8_t address);
std::string DiscoveryTopic(const std::string &discoveryPrefix, const std::string &linePrefix,
                           std::uint8_t address);
