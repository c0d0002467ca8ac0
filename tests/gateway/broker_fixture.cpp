#include "tests/gateway/broker_fixture.h"
#include "tests/support/free_port.h"

#include <mosquitto.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Probes by opening a TCP connection and dropping it at once: true shows a listener on the port,
// not that a TLS handshake or a login would succeed.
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

// Blocks until the program ends. A failed start, 30 seconds without an end, a crash and a non-zero
// exit code all give false.
bool Run(const QString &program, const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Sends `signal` and waits up to timeoutMs for the process to end; then it is killed, so that
// a broker that hangs cannot hold a test.
void End(pid_t pid, int signal, int timeoutMs)
{
    ::kill(pid, signal);
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

TestCertificates::TestCertificates()
{
    if (!dir_.isValid())
        return;
    const QString dir = dir_.path();
    const auto openssl = [&](const QStringList &arguments) {
        return Run(QStringLiteral("openssl"), arguments, dir);
    };
    // A self-signed root; -nodes leaves its key without a passphrase, so the later signing runs
    // never stop to ask for one.
    const auto authority = [&](const QString &name) {
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=" + name + " test authority", "-keyout", name + ".key", "-out",
                        name + ".crt"});
    };
    // A key and a certificate signed by `ca`, with `extension` lines (a subject alt name);
    // -1 days makes one that ended before it began: expired from the start.
    const auto signedBy = [&](const QString &name, const QString &ca, const QByteArray &extension,
                              const QString &days = QStringLiteral("2")) {
        QFile extensions(dir_.filePath(name + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write(extension) < 0)
            return false;
        // Closing flushes the buffered lines to disk before openssl opens the file by name.
        extensions.close();
        return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                        name + ".key", "-out", name + ".csr"}) &&
               openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey",
                        ca + ".key", "-CAcreateserial", "-days", days, "-extfile", name + ".ext",
                        "-out", name + ".crt"});
    };
    made_ =
        authority(QStringLiteral("ca")) && authority(QStringLiteral("other")) &&
        signedBy(QStringLiteral("broker"), QStringLiteral("ca"), "subjectAltName=IP:127.0.0.1\n") &&
        signedBy(QStringLiteral("gateway"), QStringLiteral("ca"),
                 "extendedKeyUsage=clientAuth\n") &&
        signedBy(QStringLiteral("watcher"), QStringLiteral("ca"),
                 "extendedKeyUsage=clientAuth\n") &&
        signedBy(QStringLiteral("rogue"), QStringLiteral("other"),
                 "extendedKeyUsage=clientAuth\n") &&
        signedBy(QStringLiteral("elsewhere"), QStringLiteral("ca"),
                 "subjectAltName=DNS:elsewhere.example\n") &&
        signedBy(QStringLiteral("expired"), QStringLiteral("ca"), "subjectAltName=IP:127.0.0.1\n",
                 QStringLiteral("-1"));
}

std::string TestCertificates::File(const char *name) const
{
    return dir_.filePath(QString::fromLatin1(name)).toStdString();
}

BrokerProcess::BrokerProcess(const BrokerSecurity &security)
{
    if (!dir_.isValid())
        return;
    // Run as root, the broker would drop to its own user, which cannot write our store.
    const passwd *user = ::getpwuid(::getuid());
    QString text = QStringLiteral("persistence true\n"
                                  "persistence_location %1/\n"
                                  "log_dest file %1/broker.log\n"
                                  "user %2\n")
                       .arg(dir_.path(), QString::fromLocal8Bit(user ? user->pw_name : "root"));
    const bool secured = security.tls || !security.users.empty();
    text += secured ? QStringLiteral("allow_anonymous false\n")
                    : QStringLiteral("allow_anonymous true\n");
    if (const TestCertificates *tls = security.tls) {
        tls_ = true;
        text += QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
                    .arg(QString::fromStdString(tls->File("ca.crt")),
                         QString::fromStdString(
                             tls->File((security.serverCertificate + ".crt").c_str())),
                         QString::fromStdString(
                             tls->File((security.serverCertificate + ".key").c_str())));
        if (security.clientCertificates)
            text += QStringLiteral("require_certificate true\nuse_identity_as_username true\n");
    }
    if (!security.users.empty()) {
        const QString passwords = dir_.filePath(QStringLiteral("passwords"));
        QFile(passwords).open(QIODevice::WriteOnly);
        for (const auto &[name, password] : security.users) {
            if (!Run(QStringLiteral("mosquitto_passwd"),
                     {"-b", passwords, QString::fromStdString(name),
                      QString::fromStdString(password)},
                     dir_.path()))
                return;
        }
        text += QStringLiteral("password_file %1\n").arg(passwords);
    }
    // A port found free may be taken by a test beside this one before the broker binds it: then
    // the broker ends at once, and another port is tried.
    for (int attempt = 0; attempt < 3 && !Running(); ++attempt) {
        port_ = FreeLoopbackPort();
        QFile config(dir_.filePath(QStringLiteral("broker.conf")));
        if (port_ == 0 || !config.open(QIODevice::WriteOnly) ||
            config.write(QStringLiteral("listener %1 127.0.0.1\n").arg(port_).toUtf8() +
                         text.toUtf8()) < 0)
            return;
        config.close();
        Start();
    }
}

// An absent or unreadable log gives an empty string.
QString BrokerProcess::Log() const
{
    QFile log(dir_.filePath(QStringLiteral("broker.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

BrokerProcess::~BrokerProcess()
{
    Stop();
}

std::string BrokerProcess::Url(const std::string &prefix) const
{
    return (tls_ ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port_) + "/" +
           prefix;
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
    for (int waited = 0; waited < 10000; waited += 20) {
        if (Accepts(port_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        QThread::msleep(20);
    }
    // Not listening in time: no broker, rather than one a test would wait on in vain.
    End(pid_, SIGKILL, 0);
    pid_ = -1;
    return false;
}

void BrokerProcess::Stop()
{
    if (pid_ <= 0)
        return;
    End(pid_, SIGTERM, 10000);
    pid_ = -1;
}

// Handed to the library as the callbacks' user pointer, so its address must stay fixed until the
// loop thread ends. The mutex guards messages and subscribed; topics is filled before that thread
// starts.
struct TestSubscriber::Client
{
    mosquitto *mosq = nullptr;
    std::vector<std::string> topics;
    std::mutex mutex;
    std::vector<ReceivedMessage> messages;
    bool subscribed = false;
};

TestSubscriber::TestSubscriber(int port, std::vector<std::string> topics,
                               const std::string &clientId, bool persistent,
                               const ClientAccess &access)
    : client_(std::make_unique<Client>())
{
    mosquitto_lib_init();
    Client *client = client_.get();
    client->topics = std::move(topics);
    // The third argument asks for a clean session. The library accepts a null id only with one, so
    // a persistent subscriber needs a client id.
    client->mosq =
        mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), !persistent, client);
    // Subscribing on each successful connection, rather than once, restores the topics after a
    // broker restart.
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
            // The library frees the message once the callback returns, so the payload is copied,
            // by length because it may hold zero bytes.
            ReceivedMessage received{
                message->topic,
                QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                message->retain, std::chrono::steady_clock::now()};
            std::lock_guard lock(client->mutex);
            client->messages.push_back(std::move(received));
        });
    // Turns an empty setting into the null the library reads as "not given".
    const auto given = [](const std::string &text) {
        return text.empty() ? nullptr : text.c_str();
    };
    if (!access.caFile.empty())
        mosquitto_tls_set(client->mosq, access.caFile.c_str(), nullptr, given(access.certFile),
                          given(access.keyFile), nullptr);
    if (!access.username.empty())
        mosquitto_username_pw_set(client->mosq, access.username.c_str(), given(access.password));
    mosquitto_reconnect_delay_set(client->mosq, 1, 1, false);
    // Only begins the connection, which the loop thread carries on; TLS and login must be set
    // before this. Callers use WaitSubscribed to learn when it is ready.
    mosquitto_connect_async(client->mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(client->mosq);
}

// Disconnecting first keeps the loop from reconnecting; the thread must be joined before the
// handle and then the Client it uses are freed.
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

// The condition is tested before the time, so it runs at least once: with 50 ms, at 0, 20, 40 and
// 60. It gets a copy, with the mutex free.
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
            // The inner block releases the lock before the sleep, so the callback can set the flag
            // meanwhile.
            std::lock_guard lock(client_->mutex);
            if (client_->subscribed)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Sent at QoS 1; true means the library took the message, not that the broker has acknowledged it.
bool TestSubscriber::Publish(const std::string &topic, const QByteArray &payload, bool retain)
{
    return mosquitto_publish(client_->mosq, nullptr, topic.c_str(),
                             static_cast<int>(payload.size()), payload.constData(), 1,
                             retain) == MOSQ_ERR_SUCCESS;
}

// Keeps arrival order and compares topics exactly, so wildcards do not match.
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
