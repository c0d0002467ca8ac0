// px550ctl gateway under systemd's notify protocol, with a datagram socket standing in for
// systemd's NOTIFY_SOCKET.
#include "tests/gateway/gateway_fixture.h"

#include <QTemporaryDir>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::string Prefix = "plant/line1";

// A bound datagram socket that collects what is sent to it.
class NotifySocket
{
public:
    NotifySocket()
        : path_(dir_.filePath(QStringLiteral("notify")).toStdString())
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
        bound_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~NotifySocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Bound() const { return bound_; }
    QString Path() const { return QString::fromStdString(path_); }

    // Collects datagrams until `done` says so or timeoutMs passes; true when it did.
    bool WaitFor(const std::function<bool(const QStringList &)> &done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done(messages_)) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            pollfd wanted{fd_, POLLIN, 0};
            if (::poll(&wanted, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t size = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (size > 0)
                messages_.append(QString::fromUtf8(buffer, static_cast<int>(size)));
        }
        return true;
    }
    const QStringList &Messages() const { return messages_; }

private:
    QTemporaryDir dir_;
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    QStringList messages_;
};

int CountWith(const QStringList &messages, const QString &line)
{
    int count = 0;
    for (const QString &message : messages)
        count += message.split(QLatin1Char('\n')).contains(line) ? 1 : 0;
    return count;
}

using GatewayNotifyTest = GatewayFixtureUnder<Prefix>;

TEST_F(GatewayNotifyTest, ReadyOnceUpThenWatchdogAndStatusUntilStopping)
{
    SimProcess &sim = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_Incr"});
    NotifySocket systemd;
    ASSERT_TRUE(systemd.Bound());
    QProcessEnvironment notify;
    notify.insert(QStringLiteral("NOTIFY_SOCKET"), systemd.Path());
    notify.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")); // ping each 200 ms
    GatewayProcess gateway(OnPort(sim.Path(), "0,5", {"--every", "100"}), notify);

    // READY first, then a watchdog ping every half period: five in a good second.
    ASSERT_TRUE(systemd.WaitFor(
        [](const QStringList &m) {
            return CountWith(m, QStringLiteral("READY=1")) == 1 &&
                   CountWith(m, QStringLiteral("WATCHDOG=1")) >= 5;
        },
        10000))
        << systemd.Messages().join(QStringLiteral(" | ")).toStdString()
        << gateway.Log().toStdString();
    EXPECT_TRUE(systemd.Messages().first().startsWith(QStringLiteral("READY=1\nSTATUS=2 units")))
        << systemd.Messages().first().toStdString();
    ASSERT_TRUE(systemd.WaitFor(
        [](const QStringList &m) {
            return m.join('\n').contains(QStringLiteral("STATUS=2 units, 2 online; broker "
                                                        "connected"));
        },
        5000))
        << systemd.Messages().join(QStringLiteral(" | ")).toStdString();

    EXPECT_EQ(gateway.Terminate(), 0);
    ASSERT_TRUE(systemd.WaitFor(
        [](const QStringList &m) { return CountWith(m, QStringLiteral("STOPPING=1")) == 1; }, 2000))
        << systemd.Messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(CountWith(systemd.Messages(), QStringLiteral("READY=1")), 1);
}

} // namespace
