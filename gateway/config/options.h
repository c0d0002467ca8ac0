// The gateway's options: what a run is given, checked (GatewaySetup), each line's part of it
// (LineSetup, GatewayOptions), and the log a run writes to. Configuration only: what a run
// is handed besides (its stop flag, hooks) is the plant's (gateway/plant/plant_gateway.h).
#pragma once
#include "gateway/config/broker_url.h"
#include "gateway/config/listener.h"
#include "gateway/config/reference_profiles.h"
#include "gateway/mqtt/message_publisher.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using GatewayLog = std::function<void(const QString &line)>;

struct GatewayOptions
{
    std::vector<std::uint8_t> addresses;
    int everyMs = 1000; // a round over every unit starts this often; 0: back to back
    std::string prefix = "px550";
    int qos = 0;
    std::size_t queueLimit = 10000;
    // A unit that stopped answering is asked again after retryMs, then after twice as long
    // each time it stays silent, up to retryMaxMs; once, waiting twice its slowest answer (at
    // least probeBudgetMs), so the others keep their pace, and longer up to the transaction's
    // whole reply time while it stays silent.
    int retryMs = 1000;
    int retryMaxMs = 30000;
    int probeBudgetMs = 100;
    // Each unit's display settings (what its position text and unit depend on) are read again
    // this often; 0: only when it comes back.
    int refreshS = 60;
    // A lost line (the port failed) is opened again this often.
    int reopenMs = 1000;
    // Home Assistant's discovery prefix; empty: no discovery configs.
    std::string discoveryPrefix;
    // Publish on change: a position goes out when it moved by more than onChangeCounts since
    // the last one published, and at least every heartbeatS; off (every poll) when negative.
    long long onChangeCounts = -1;
    int heartbeatS = 30;
    // --reference DIR: the profile each address should hold, compared with the unit every
    // refreshS (drift); none: no check. referenceDir names the folder.
    std::shared_ptr<const std::map<std::uint8_t, ReferenceProfile>> reference;
    QString referenceDir;
    // At the start, how long to wait for the broker before polling without it.
    int connectWaitMs = 2000;
    // At the end, how long what is queued may take to reach the broker.
    int drainMs = 3000;
};

// One serial line of the gateway: its port and how it is polled (options.addresses, its topic
// prefix PREFIX or PREFIX/NAME).
struct LineSetup
{
    std::string name; // empty for the one-line form (--port with --addresses)
    std::string port;
    GatewayOptions options;
};
// Nothing that decides how the line is polled or where it publishes differs.
bool SameLineSetup(const LineSetup &a, const LineSetup &b);
// A line as the log and the change history name it: its name, or its port in the one-line form.
QString LineLabel(const LineSetup &line);

// Everything a gateway run needs, checked.
struct GatewaySetup
{
    std::vector<LineSetup> lines; // in the order given: the first is Modbus unit 1
    BrokerUrl url;
    BrokerSettings broker;  // the password read from its file
    GatewayOptions options; // the gateway's own (queue, QoS ...) and every line's defaults
    Listener modbus;
    Listener http;
    bool allowSet = false;             // units may be set through PREFIX/[NAME/]ADDR/set
    Listener lend;                     // the lines lent to clients over a WebSocket
    QString lendTokenFile;             // "NAME TOKEN" a line: who may borrow a line
    QString lendCertFile, lendKeyFile; // TLS for the lent lines (required beyond loopback)
    int leaseMs = 10000;  // a client that holds a line and is silent this long loses it
    QString historyDb;    // where sets are recorded (service/history/); "" the default
    QStringList warnings; // what works but should be mended (a password others may read)
};
