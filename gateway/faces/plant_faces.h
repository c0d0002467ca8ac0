#pragma once
#include "gateway/config/options.h"
#include "gateway/faces/gateway_metrics.h"
#include "gateway/line/line_facts.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class HttpFace;
class ModbusFace;
class PlantBus;

// What the gateway serves besides MQTT, on the main thread from what the bus carries: the
// counts (the only ones) for /metrics, /healthz and systemd's status line, their HTTP
// listener, and the Modbus TCP registers.
class PlantFaces
{
public:
    // `broker`: the broker connection as it is when a client asks.
    PlantFaces(PlantBus &bus, std::function<BrokerSnapshot()> broker, GatewayLog log);
    ~PlantFaces();

    // Starts the listeners the setup asks for; false with the reason when one cannot listen.
    bool Listen(const GatewaySetup &setup, QString *error);
    // The lines as they are now (at the start and after a reload), in their order.
    void DeclareLines(const std::vector<LineSetup> &lines);
    const GatewayMetrics &Metrics() const { return metrics_; }

private:
    void Log(const QString &line) const;
    void Reading(const UnitReading &reading);
    void Report(const LineReport &report);

    std::function<BrokerSnapshot()> broker_;
    GatewayLog log_;
    GatewayMetrics metrics_;
    std::unique_ptr<HttpFace> http_;
    std::unique_ptr<ModbusFace> modbus_;
    std::size_t declared_ = 0;
    std::vector<LineSetup> declaredLines_;
};
