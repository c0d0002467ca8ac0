// The table of the gateway's flags: names, values and help.
#include "gateway/config/gateway_flags.h"

const std::vector<GatewayFlag> &GatewayFlags()
{
    static const std::vector<GatewayFlag> flags{
        {"port", "PATH", "", "the serial port (px550ctl's --port wins)"},
        {"addresses", "LIST", "", "units to poll, e.g. 0,5,17"},
        {"every", "MS", "",
         "start a round over the units every MS ms (0: as fast as the line allows; default 1000)"},
        {"mqtt", "URL", "",
         "broker and topic prefix: mqtt://HOST[:PORT][/PREFIX] (1883) or mqtts://... for TLS "
         "(8883); prefix px550"},
        {"client-id", "ID", "", "MQTT client id (default px550ctl-HOSTNAME-PID)"},
        {"qos", "0|1", "", "0 or 1; with 1 what the broker missed is queued and sent later"},
        {"queue", "N", "",
         "QoS 1: messages kept while the broker is away, oldest dropped first (default 10000)"},
        {"username", "NAME", "", "user name at the broker"},
        {"password-file", "FILE", "",
         "the password, read from this file (one trailing newline is not part of it)"},
        {"cafile", "FILE", "",
         "mqtts: the authority that signed the broker's certificate (default: the system's)"},
        {"cert", "FILE", "", "mqtts: our client certificate (PEM), with --key"},
        {"key", "FILE", "", "mqtts: the private key of --cert (PEM, not encrypted)"},
        {"tls-insecure", "", "true",
         "mqtts: accept any certificate from the broker (a test broker only)"},
        {"refresh", "S", "",
         "read each unit's display settings again every S seconds (default 60; 0: only when "
         "it comes back)"},
        {"reference", "DIR", "",
         "compare each unit with its profile in DIR (one per address, as backup writes them) "
         "every --refresh; the codes that differ go to PREFIX/[NAME/]ADDR/drift, a change found "
         "to the change history"},
        {"ha-discovery", "PREFIX", "homeassistant",
         "publish Home Assistant discovery configs under PREFIX (default homeassistant)"},
        {"on-change", "COUNTS", "0",
         "publish a position only when it moved by more than COUNTS (default 0) since the last "
         "one published, and at least every --heartbeat seconds (default: every poll)"},
        {"heartbeat", "S", "",
         "with --on-change: publish an unchanged position at least every S seconds (default 30)"},
        {"modbus", "HOST:PORT", "",
         "serve the last positions to Modbus TCP clients here (read-only input registers; "
         "docs/modbus.md), e.g. 127.0.0.1:1502"},
        {"http", "HOST:PORT", "", "serve GET /healthz and Prometheus GET /metrics here"},
        {"lend", "HOST:PORT", "",
         "lend the lines to px550ctl and the window (px550://HOST:PORT/LINE) over a WebSocket, "
         "each exchange between two polls (docs/lend.md); needs --lend-token-file"},
        {"lend-token-file", "FILE", "", "the clients' tokens, one 'NAME TOKEN' a line"},
        {"lend-cert", "FILE", "",
         "TLS certificate (PEM) of the lent lines; required beyond loopback"},
        {"lend-key", "FILE", "", "the private key (PEM) of --lend-cert"},
        {"lease", "S", "",
         "a client that holds a line (a stream) and is silent this long loses it: its stream "
         "is stopped (default 10)"},
        {"history-db", "URL", "",
         "record every set made through the gateway here: postgresql://[USER@]HOST[:PORT]/DB "
         "(the password from PGPASSFILE or ~/.pgpass), sqlite:PATH or a path (default "
         "$PX550_HISTORY_DB, else $XDG_DATA_HOME/PX550/history.sqlite)"},
        {"allow-set", "", "true",
         "take parameter sets and position resets from PREFIX/[NAME/]ADDR/set (off by default)"},
    };
    return flags;
}

const GatewayFlag *FlagNamed(const QString &name)
{
    for (const GatewayFlag &flag : GatewayFlags()) {
        if (name == QLatin1String(flag.name))
            return &flag;
    }
    return nullptr;
}
