#pragma once
#include "gateway/line/drift_watch.h"
#include "gateway/mqtt/message_publisher.h"
#include "link/device_link.h"
#include "service/history/history_entry.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the line gateway is asked to do: where it publishes and how it polls, from the command
// line and a config file.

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

using GatewayLog = std::function<void(const QString &line)>;

// What the gateway tells the service manager that runs it; each may be null.
struct ServiceHooks
{
    // Once: the line was tried and the broker asked. With a one-line summary.
    std::function<void(const QString &status)> ready;
    // After every round and while waiting for the next: the run loop is alive.
    std::function<void(const QString &status)> alive;
    // The run is ending (a signal, or the broker refused us).
    std::function<void()> stopping;
};

// The program the gateway's rows of the change history name: "px550ctl gateway 1.0".
inline QString GatewayHistoryProgram()
{
    return QStringLiteral("px550ctl gateway %1").arg(QCoreApplication::applicationVersion());
}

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
    // A change found at a unit (drift), for the change history; called on the line's thread;
    // may be empty.
    std::function<void(HistoryEntry)> recordChange;
    // At the start, how long to wait for the broker before polling without it.
    int connectWaitMs = 2000;
    // At the end, how long what is queued may take to reach the broker.
    int drainMs = 3000;
    const std::atomic<bool> *stop = nullptr;
    GatewayLog log;
    // Sees every frame of the line, on the line's thread (a trace); may be empty.
    FrameObserver frames;
    ServiceHooks service;
};

// One option of the gateway: its flag is --NAME and its key in a config file is NAME.
struct GatewayFlag
{
    const char *name;
    const char *valueName; // "" for a flag without a value
    const char *implicit;  // the value when the flag is given bare; "" when it needs one
    const char *help;
};
const std::vector<GatewayFlag> &GatewayFlags();

// The options as given: text and where from ("--every", "/etc/px550/gateway.conf: every").
struct GivenOption
{
    QString text;
    QString origin;
};
using GivenOptions = std::map<std::string, GivenOption>;

// A named line as given: `--line NAME=PORT@ADDRESSES` or a `[line NAME]` section of the config
// file with its own port, addresses and polling options.
struct GivenLine
{
    QString name;
    GivenOptions options;
    QString origin; // "--line press1", "/etc/px550/gateway.conf: [line press1]"
};
// The options that may differ from line to line; the rest are the gateway's.
bool IsLineOption(const QString &name);
// NAME=PORT@ADDRESSES, e.g. press1=/dev/ttyUSB0@0,5,17.
std::optional<GivenLine> ParseLineFlag(const QString &text, QString *error);

// Adds the options of an INI config file to `given` and its [line NAME] sections to `lines`,
// keeping those already there (flags win, a --line replaces a section of its name). Every key
// must name an option.
bool ReadGatewayConfig(const QString &path, GivenOptions &given, std::vector<GivenLine> &lines,
                       QString *error);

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

// A listening face of the gateway: HOST:PORT (port 0: a free one, as the log then says).
struct Listener
{
    bool on = false;
    QString host;
    quint16 port = 0;
    bool operator==(const Listener &) const = default;
};
bool IsLoopbackHost(const QString &host);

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
std::optional<GatewaySetup> MakeGatewaySetup(const GivenOptions &given,
                                             const std::vector<GivenLine> &lines, QString *error);
