#pragma once
#include "gateway/mqtt/delivery.h"

#include <cstdint>
#include <string>
#include <vector>

// Home Assistant keeps an entity for as long as the broker keeps its retained config: the
// configs a gateway of this prefix published for addresses it no longer polls are taken away
// (an empty retained message), once, when the broker is first reached. Only configs that are
// ours (our id and our state topic) are touched. `statusTopic`, retained "online" by now, tells
// when every retained config has come. Returns the messages of other subscriptions that came
// meanwhile.
std::vector<OutgoingMessage> RemoveDiscoveryOfUnpolledAddresses(MessagePublisher &publisher,
                                                                DeliveryQueue &queue,
                                                                const GatewayOptions &line,
                                                                const std::string &statusTopic,
                                                                const GatewayLog &log);
