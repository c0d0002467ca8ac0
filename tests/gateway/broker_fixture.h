#pragma once
#include <QByteArray>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

// Certificates for a TLS broker, made by openssl in a temporary directory: an authority that
// signs the broker's (for 127.0.0.1) and two clients' ("gateway", "watcher"), and a client
// certificate from another authority ("rogue"); and broker certificates that a client must
// refuse: one for another host ("elsewhere", elsewhere.example) and one out of date
// ("expired", for 127.0.0.1).
class TestCertificates
{
public:
    TestCertificates();
    bool Made() const { return made_; }
    // ca.crt, other.crt, broker.crt/.key, gateway.crt/.key, watcher.crt/.key, rogue.crt/.key,
    // elsewhere.crt/.key, expired.crt/.key
    std::string File(const char *name) const;

private:
    QTemporaryDir dir_;
    bool made_ = false;
};

// Who may use a broker, beyond plain anonymous access on loopback.
struct BrokerSecurity
{
    const TestCertificates *tls = nullptr; // a TLS listener with these certificates
    std::vector<std::pair<std::string, std::string>> users; // a password file with these
    bool clientCertificates = false;          // a client certificate is required and names the user
    std::string serverCertificate = "broker"; // the certificate the broker shows, by its name
};

// How a test client reaches a broker.
struct ClientAccess
{
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string username;
    std::string password;
};

// A mosquitto broker of one test's own, on 127.0.0.1 at a free port. Its store lives in a
// temporary directory, so a restart on the same port keeps retained messages and the
// sessions of clients without a clean session, as a plant's broker would. A secured one
// allows nothing but what `security` says: no anonymous client, no plain connection.
class BrokerProcess
{
public:
    explicit BrokerProcess(const BrokerSecurity &security = {});
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess &) = delete;
    BrokerProcess &operator=(const BrokerProcess &) = delete;

    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    // mqtt://127.0.0.1:PORT/prefix (mqtts:// when secured with TLS)
    std::string Url(const std::string &prefix) const;
    // What it logged so far (why it refused a client).
    QString Log() const;
    // Starts it on its port and waits until it accepts connections.
    bool Start();
    // Ends it as a service manager would (SIGTERM; it writes its store) and waits.
    void Stop();

private:
    QTemporaryDir dir_;
    int port_ = 0;
    bool tls_ = false;
    pid_t pid_ = -1;
};

struct ReceivedMessage
{
    std::string topic;
    QByteArray payload;
    bool retained = false;
    std::chrono::steady_clock::time_point at;
};

// A subscriber on the broker, at QoS 1, in its own client thread; it reconnects by itself and
// subscribes again each time. With a client id and persistent = true its session outlives
// its connections: what arrives while it is away is kept for it.
class TestSubscriber
{
public:
    TestSubscriber(int port, std::vector<std::string> topics, const std::string &clientId = {},
                   bool persistent = false, const ClientAccess &access = {});
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber &) = delete;
    TestSubscriber &operator=(const TestSubscriber &) = delete;

    std::vector<ReceivedMessage> Messages();
    // Waits until `done` holds for the messages so far, or timeoutMs.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedMessage> &)> &done,
                 int timeoutMs);
    bool WaitSubscribed(int timeoutMs);
    // Publishes as another client of the broker would (QoS 1); true once handed to the client.
    bool Publish(const std::string &topic, const QByteArray &payload, bool retain);

    struct Client;

private:
    std::unique_ptr<Client> client_;
};

// Messages on one topic.
std::vector<ReceivedMessage> OnTopic(const std::vector<ReceivedMessage> &messages,
                                     const std::string &topic);
