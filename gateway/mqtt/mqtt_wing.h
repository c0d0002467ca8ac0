#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_facts.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

class DeliveryQueue;
class PlantBus;

// The broker's side of what the lines learn: each fact becomes its messages on the topic
// layout (gateway/mqtt/topics.h): a unit's position (every poll, or with --on-change one that
// moved enough or is due again), its info and Home Assistant config once it is known, its
// availability when it changes, its error while it fails (emptied when it answers again), its
// drift; the gateway's status and a lent line's. Keeps each unit's state for that.
class MqttWing
{
public:
    MqttWing(DeliveryQueue &queue, PlantBus &bus, const GatewayOptions &gateway);

    // The lines as they are now, in their order (at the start and after a reload).
    void DeclareLines(const std::vector<LineSetup> &lines);
    // A line's poller starts afresh: every unit polled is an entity from the start, answering
    // yet or not; its availability says which.
    void LineStarted(const LineSetup &line);
    void Online();
    void Offline();
    std::string GatewayStatusTopic() const;

private:
    struct UnitState
    {
        int availability = -1; // last published: -1 none, 0 offline, 1 online
        bool errorShown = false;
        bool published = false;
        std::int64_t publishedCount = 0;
        std::chrono::steady_clock::time_point publishedAt{};
    };

    const LineSetup *LineAt(int index) const;
    UnitState &StateOf(const LineSetup &line, std::uint8_t address);
    void Read(const UnitReading &reading);
    void Known(const UnitKnown &known);
    void Failed(const UnitFailed &failed);
    void Drifted(const UnitDrifted &drifted);
    void LineChanged(const LineReport &report);
    void Held(int line, bool held);
    void Availability(const LineSetup &line, std::uint8_t address, UnitState &state, bool online);
    static bool PositionDue(const GatewayOptions &line, UnitState &state, std::int64_t count);

    DeliveryQueue &queue_;
    PlantBus &bus_;
    const std::string statusTopic_; // the gateway's own: PREFIX/status
    std::vector<LineSetup> lines_;
    std::map<std::pair<std::string, std::uint8_t>, UnitState> units_; // by line prefix, address
};
