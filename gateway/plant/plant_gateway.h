#pragma once
#include "gateway/config/options.h"
#include "gateway/faces/service_hooks.h"
#include "gateway/mqtt/delivery.h"
#include "gateway/mqtt/message_publisher.h"
#include "link/device_link.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

struct GatewayStats
{
    long long rounds = 0;    // of every line
    long long positions = 0; // position messages made
    long long errors = 0;    // error messages made
    DeliveryStats delivery;
    std::size_t undelivered = 0; // still queued or unacknowledged at the end
    bool offlineSent = false;    // the status "offline" reached the broker
    QString refusal;     // why the broker refused our credentials or certificate; the run ended
    QString portFailure; // the one line of the one-line form could not be opened: nothing ran
};

// What a run is given besides its setup.
struct PlantHooks
{
    const std::atomic<bool> *stop = nullptr; // the run ends once it turns true
    // True once each time a reload was asked for (SIGHUP); may be null.
    std::function<bool()> takeReload;
    // The setup read again for a reload; none with the reason when it cannot be used.
    std::function<std::optional<GatewaySetup>(QString *error)> reread;
    GatewayLog log;
    ServiceHooks service;
    // Sees every frame of every line, on the line's thread (a trace); may be empty.
    FrameObserver frames;
};

// The gateway's run: every line polled on a thread of its own, their messages delivered to the
// broker (PREFIX/status "online", "offline" as the will and at the end) and served by the
// faces the setup asks for. Runs until hooks.stop or the broker refuses us for good
// (stats.refusal); none when the publisher could not start (error says why). A broker that is
// away and a lost line are waited for, however long; in the one-line form a port that cannot be
// opened at the start ends the run at once (stats.portFailure).
std::optional<GatewayStats> RunPlantGateway(MessagePublisher &publisher, const GatewaySetup &setup,
                                            const PlantHooks &hooks, QString *error);
