// px550ctl gateway against a broker that allows nothing but TLS with a password, or with a
// client certificate of its own authority: certificates made by openssl for the test.
#include "tests/gateway/gateway_process.h"
#include "tests/support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The gateway's broker URL and the watchers' subscriptions are both built from this, so changing
// it moves publisher and subscriber together.
const std::string Prefix = "secure/line";

// Returns the path of the written file. The QFile closes when it goes out of scope here, so a
// gateway started afterwards finds the full content on disk. A failed write marks the test as
// failed but still returns the path. The directory must outlive the process that reads the file.
QString Written(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    return file.fileName();
}

// Uses the plain argument list because the other GatewayProcess constructor fixes the addresses to
// 0,5,17, while the simulators here have unit 0 only. The login options go last, after the gateway
// subcommand.
QStringList Gateway(const SimProcess &sim, const BrokerProcess &broker, const QStringList &access)
{
    return QStringList{"--port",
                       QString::fromStdString(sim.Path()),
                       "gateway",
                       "--addresses",
                       "0",
                       "--every",
                       "100",
                       "--mqtt",
                       QString::fromStdString(broker.Url(Prefix))} +
           access;
}

// True once at least `count` positions of unit 0 have arrived, false when 10 s pass first. Only
// that one topic counts, so other messages under the prefix cannot satisfy it.
bool Positions(TestSubscriber &subscriber, std::size_t count)
{
    return subscriber.WaitFor(
        [&](const auto &m) { return Count(m, Prefix + "/0/position") >= count; }, 10000);
}

TEST(GatewaySecureTest, RightPasswordOverTlsDeliversAndAWrongOneEndsTheRunWithExit5)
{
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    // The spaces, the semicolon and the hash must all reach the broker: a password file reader
    // that cut the line at one of them would fail to log in.
    const std::string password = "correct horse; battery # staple";
    BrokerProcess broker({&certificates, {{"gateway", password}, {"watcher", "w4tch"}}, false});
    ASSERT_TRUE(broker.Running());
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const std::string ca = certificates.File("ca.crt");
    TestSubscriber watcher(broker.Port(), {Prefix + "/#"}, {}, false,
                           {ca, {}, {}, "watcher", "w4tch"});
    // The subscription must stand before the gateway starts, or its first positions could go by
    // uncounted.
    ASSERT_TRUE(watcher.WaitSubscribed(5000)) << broker.Log().toStdString();

    QTemporaryDir dir;
    // As an editor saves it: one line end, not part of the password.
    const QString right = Written(dir, "right", QByteArray::fromStdString(password) + "\n");
    GatewayProcess gateway(Gateway(sim, broker,
                                   {"--username", "gateway", "--password-file", right, "--cafile",
                                    QString::fromStdString(ca)}));
    ASSERT_TRUE(Positions(watcher, 3)) << gateway.Log().toStdString() << broker.Log().toStdString();
    // Terminate waits for the process to end, so the second gateway below does not compete with
    // this one for the simulator's line.
    EXPECT_EQ(gateway.Terminate(), 0);
    // Searched after the exit, so output written while stopping is covered too.
    EXPECT_FALSE(gateway.Log().contains(QString::fromStdString(password)));

    const QString wrong = Written(dir, "wrong", "not the password\n");
    GatewayProcess refused(Gateway(sim, broker,
                                   {"--username", "gateway", "--password-file", wrong, "--cafile",
                                    QString::fromStdString(ca)}));
    // Finished gives -1 for a process still running after 10 s, so a gateway that kept retrying a
    // wrong password would fail here as well.
    EXPECT_EQ(refused.Finished(10000), 5) << refused.Log().toStdString();
    EXPECT_TRUE(refused.Log().contains(QStringLiteral("the broker refused us: not authorised")))
        << refused.Log().toStdString();
}

TEST(GatewaySecureTest, ClientCertificateOfTheBrokersAuthorityDeliversAndAnotherEndsTheRun)
{
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    BrokerProcess broker({&certificates, {}, true});
    ASSERT_TRUE(broker.Running());
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const std::string ca = certificates.File("ca.crt");
    // The watcher shows a certificate too, since this broker has no passwords to let it in by.
    TestSubscriber watcher(
        broker.Port(), {Prefix + "/#"}, {}, false,
        {ca, certificates.File("watcher.crt"), certificates.File("watcher.key")});
    ASSERT_TRUE(watcher.WaitSubscribed(5000)) << broker.Log().toStdString();

    // Builds both file names from one stem: "gateway" gives gateway.crt and gateway.key. The
    // trusted authority stays the same for both runs, so only the client's own certificate
    // differs.
    const auto withCertificate = [&](const char *name) {
        return QStringList{
            "--cafile",
            QString::fromStdString(ca),
            "--cert",
            QString::fromStdString(certificates.File((name + std::string(".crt")).c_str())),
            "--key",
            QString::fromStdString(certificates.File((name + std::string(".key")).c_str()))};
    };
    GatewayProcess gateway(Gateway(sim, broker, withCertificate("gateway")));
    ASSERT_TRUE(Positions(watcher, 3)) << gateway.Log().toStdString() << broker.Log().toStdString();
    EXPECT_EQ(gateway.Terminate(), 0);

    GatewayProcess refused(Gateway(sim, broker, withCertificate("rogue")));
    EXPECT_EQ(refused.Finished(15000), 5) << refused.Log().toStdString();
    // "unknown ca" is the name of the TLS alert a peer sends when it does not know a certificate's
    // authority, so this checks that the refusal came from the broker's side.
    EXPECT_TRUE(refused.Log().contains(QStringLiteral("the broker refused us: ")) &&
                refused.Log().contains(QStringLiteral("unknown ca")))
        << refused.Log().toStdString();
}

// A broker certificate we must not trust ends the run at once, saying what is wrong with it:
// retrying cannot mend it.
TEST(GatewaySecureTest, BrokerCertificateForAnotherNameOrAnUnknownAuthorityOrOutOfDateEndsTheRun)
{
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString password = Written(dir, "password", "pw\n");
    struct Case
    {
        std::string shown;  // the certificate the broker shows
        std::string caFile; // the authority we trust
        std::string reason;
    };
    // Each case spoils one thing only: the name in the certificate, the authority file we trust,
    // or the validity. The last reason stops before the date, which depends on when the
    // certificate was made.
    const Case cases[] = {
        {"elsewhere", certificates.File("ca.crt"),
         "we refused the broker's certificate: it is for elsewhere.example, not 127.0.0.1"},
        {"broker", certificates.File("other.crt"),
         "we refused the broker's certificate: it is signed by CN=ca test authority, an "
         "authority " +
             certificates.File("other.crt") + " does not hold"},
        {"expired", certificates.File("ca.crt"),
         "we refused the broker's certificate: it expired on "},
    };
    for (const Case &c : cases) {
        // The account matches the password file, so nothing but the certificate can stop the run.
        BrokerProcess broker({&certificates, {{"gateway", "pw"}}, false, c.shown});
        ASSERT_TRUE(broker.Running()) << c.shown;
        QElapsedTimer took;
        took.start();
        GatewayProcess refused(Gateway(sim, broker,
                                       {"--username", "gateway", "--password-file", password,
                                        "--cafile", QString::fromStdString(c.caFile)}));
        EXPECT_EQ(refused.Finished(15000), 5) << c.shown << refused.Log().toStdString();
        // The time includes starting the process. It is printed for the reader and not checked;
        // the limit is the 15 s given to Finished.
        std::printf("%s certificate: exit after %lld ms\n", c.shown.c_str(),
                    static_cast<long long>(took.elapsed()));
        const QString log = refused.Log();
        EXPECT_TRUE(log.contains(QString::fromStdString(c.reason))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("next try"))) << "refused once, not retried";
        EXPECT_FALSE(log.contains(QStringLiteral("the broker refused us"))) << log.toStdString();
    }
}

} // namespace
