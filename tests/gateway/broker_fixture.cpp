#include "tests/gateway/broker_fixture.h"

#include <mosquitto.h>

#include <QFile>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

BrokerProcess::BrokerProcess()
{
    port_ = FreePort();
    if (!dir_.isValid() || port_ == 0)
        return;
    QFile config(dir_.filePath(QStringLiteral("broker.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    // Run as root, the broker would drop to its own user, which cannot write our store.
    const passwd *user = ::getpwuid(::getuid());
    config.write(QStringLiteral("listener %1 127.0.0.1\n"
                                "allow_anonymous true\n"
                                "persistence true\n"
                                "persistence_location %2/\n"
                                "log_dest file %2/broker.log\n"
                                "user %3\n")
                     .arg(port_)
                     .arg(dir_.path(), QString::fromLocal8Bit(user ? user->pw_name : "root"))
                     .toUtf8());
    config.close();
    Start();
}

BrokerProcess::~BrokerProcess()
{
    Stop();
}

std::string BrokerProcess::Url(const std::string &prefix) const
{
    return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
}

bool BrokerProcess::Start()
{
    if (pid_ > 0 || port_ == 0)
        return pid_ > 0;
    const std::string config = dir_.filePath(QStringLiteral("broker.conf")).toStdString();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execl(MOSQUITTO_BROKER_PATH, "mosquitto", "-c", config.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    for (int waited = 0; waited < 5000; waited += 20) {
        if (Accepts(port_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        QThread::msleep(20);
    }
    return false;
}

void BrokerProcess::Stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

struct TestSubscriber::Client
{
    mosquitto *mosq = nullptr;
    std::vector<std::string> topics;
    std::mutex mutex;
    std::vector<ReceivedMessage> messages;
    bool subscribed = false;
};

TestSubscriber::TestSubscriber(int port, std::vector<std::string> topics,
                               const std::string &clientId, bool persistent)
    : client_(std::make_unique<Client>())
{
    mosquitto_lib_init();
    Client *client = client_.get();
    client->topics = std::move(topics);
    client->mosq =
        mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), !persistent, client);
    mosquitto_connect_callback_set(client->mosq, [](mosquitto *mosq, void *self, int rc) {
        if (rc != 0)
            return;
        for (const std::string &topic : static_cast<Client *>(self)->topics)
            mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client->mosq,
                                     [](mosquitto *, void *self, int, int, const int *) {
                                         auto *client = static_cast<Client *>(self);
                                         std::lock_guard lock(client->mutex);
                                         client->subscribed = true;
                                     });
    mosquitto_message_callback_set(
        client->mosq, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *client = static_cast<Client *>(self);
            ReceivedMessage received{
                message->topic,
                QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                message->retain, std::chrono::steady_clock::now()};
            std::lock_guard lock(client->mutex);
            client->messages.push_back(std::move(received));
        });
    mosquitto_reconnect_delay_set(client->mosq, 1, 1, false);
    mosquitto_connect_async(client->mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(client->mosq);
}

TestSubscriber::~TestSubscriber()
{
    mosquitto_disconnect(client_->mosq);
    mosquitto_loop_stop(client_->mosq, true);
    mosquitto_destroy(client_->mosq);
}

std::vector<ReceivedMessage> TestSubscriber::Messages()
{
    std::lock_guard lock(client_->mutex);
    return client_->messages;
}

bool TestSubscriber::WaitFor(const std::function<bool(const std::vector<ReceivedMessage> &)> &done,
                             int timeoutMs)
{
    for (int waited = 0;; waited += 20) {
        if (done(Messages()))
            return true;
        if (waited >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
}

bool TestSubscriber::WaitSubscribed(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        {
            std::lock_guard lock(client_->mutex);
            if (client_->subscribed)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

std::vector<ReceivedMessage> OnTopic(const std::vector<ReceivedMessage> &messages,
                                     const std::string &topic)
{
    std::vector<ReceivedMessage> on;
    for (const ReceivedMessage &message : messages) {
        if (message.topic == topic)
            on.push_back(message);
    }
    return on;
}
