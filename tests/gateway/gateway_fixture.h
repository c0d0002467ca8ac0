#pragma once
// The plant a gateway end-to-end test runs px550ctl gateway in, and the waits those tests share.
#include "tests/gateway/gateway_process.h"
#include "tests/support/sim_process.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One test's plant: a mosquitto broker of its own on a free loopback port (started by SetUp),
// virtual lines on pseudo-terminals, watchers subscribed on the broker, and a folder for the
// files a gateway reads. What cannot be started fails the test at once, saying why; all of it
// ends with the test. The gateway is the test's own GatewayProcess, run with the arguments made
// here, so that it ends where the test says, before the plant goes.
class GatewayFixture : public ::testing::Test
{
protected:
    // `prefix`: the topic prefix the gateway is given in its broker URL.
    explicit GatewayFixture(std::string prefix);
    void SetUp() override;

    // A broker in the place of the one before: secured, or showing another certificate.
    BrokerProcess &StartBroker(const BrokerSecurity &security = {});
    BrokerProcess &Broker() const;
    // mqtt://127.0.0.1:PORT/PREFIX (mqtts:// when the broker has TLS)
    QString MqttUrl() const;

    // A virtual line with these px550-sim options.
    SimProcess &StartLine(const QStringList &options);
    // A path in the folder for a line's --link: a device node that goes with its adapter and
    // comes back on the same path when the line is started again.
    std::string LinkPath(const char *name) const;

    // A subscriber of its own on `topics`, subscribed. With a `sessionId` its session is kept
    // by the broker while it is away.
    TestSubscriber &Watch(std::vector<std::string> topics, const ClientAccess &access = {},
                          const std::string &sessionId = {});

    // px550ctl --port PORT gateway --addresses ADDRESSES FLAGS... --mqtt URL: the one-line form.
    QStringList OnPort(const std::string &port, const char *addresses,
                       const QStringList &flags = {}) const;
    struct NamedLine
    {
        const char *name;
        std::string port;
        const char *addresses; // "0,5"
    };
    // px550ctl gateway --line NAME=PORT@ADDRESSES... FLAGS... --mqtt URL
    QStringList OnLines(const std::vector<NamedLine> &lines, const QStringList &flags = {}) const;

    // A file of the folder holding `content`; its path.
    QString Write(const char *name, const QByteArray &content);

    QTemporaryDir dir;

private:
    std::string prefix_;
    std::unique_ptr<BrokerProcess> broker_;
    std::vector<std::unique_ptr<SimProcess>> lines_;
    std::vector<std::unique_ptr<TestSubscriber>> watchers_;
};

// The fixture of a suite whose gateway publishes under `prefix`, a constant of its file.
template<const std::string &prefix> class GatewayFixtureUnder : public GatewayFixture
{
protected:
    GatewayFixtureUnder()
        : GatewayFixture(prefix)
    {
    }
};

// The messages from the `from`-th on.
std::vector<ReceivedMessage> Since(const std::vector<ReceivedMessage> &messages, std::size_t from);

// Whether the last message on `topic` (a retained state) is `payload`.
bool LastIs(const std::vector<ReceivedMessage> &messages, const std::string &topic,
            const QByteArray &payload);

// Waits until `count` messages have come in all.
bool WaitForMessages(TestSubscriber &watcher, std::size_t count, int timeoutMs);

// Waits until, from the `from`-th message on, every topic has had at least its count.
bool WaitForCounts(TestSubscriber &watcher,
                   const std::vector<std::pair<std::string, std::size_t>> &counts, int timeoutMs,
                   std::size_t from = 0);

// The command texts ("TPOS", "RPPR") of the frames the unit read, from the `from`-th on, once it
// has told all it read so far.
std::vector<std::string> CommandsRead(SimProcess &line, std::size_t from = 0);

// The URL of `line` lent by the gateway (px550://127.0.0.1:PORT/LINE, px550s:// with TLS), once
// it logs that it lends; empty when it does not within 5 s.
QString LentUrl(GatewayProcess &gateway, const QString &line, bool tls = false);

// A px550ctl run beside the gateway (a job through a lent line, a history read).
struct CtlRun
{
    bool finished = false; // it ended within its time
    int exitCode = -1;     // -1 unless it ended normally
    QString out;
    QString err;
};
// px550ctl ARGUMENTS with `extra` in its environment, waited for up to timeoutMs (then killed).
CtlRun RunCtl(const QStringList &arguments, const QProcessEnvironment &extra = {},
              int timeoutMs = 30000);
