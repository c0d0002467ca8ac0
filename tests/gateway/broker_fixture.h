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

// A mosquitto broker of one test's own, on 127.0.0.1 at a free port. Its store lives in a
// temporary directory, so a restart on the same port keeps retained messages and the
// sessions of clients without a clean session, as a plant's broker would.
class BrokerProcess
{
public:
    BrokerProcess();
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess &) = delete;
    BrokerProcess &operator=(const BrokerProcess &) = delete;

    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    // mqtt://127.0.0.1:PORT/prefix
    std::string Url(const std::string &prefix) const;
    // Starts it on its port and waits until it accepts connections.
    bool Start();
    // Ends it as a service manager would (SIGTERM; it writes its store) and waits.
    void Stop();

private:
    QTemporaryDir dir_;
    int port_ = 0;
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
                   bool persistent = false);
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber &) = delete;
    TestSubscriber &operator=(const TestSubscriber &) = delete;

    std::vector<ReceivedMessage> Messages();
    // Waits until `done` holds for the messages so far, or timeoutMs.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedMessage> &)> &done,
                 int timeoutMs);
    bool WaitSubscribed(int timeoutMs);

    struct Client;

private:
    std::unique_ptr<Client> client_;
};

// Messages on one topic.
std::vector<ReceivedMessage> OnTopic(const std::vector<ReceivedMessage> &messages,
                                     const std::string &topic);
