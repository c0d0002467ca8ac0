// px550ctl gateway against a broker that allows nothing but TLS with a password, or with a
// client certificate of its own authority: certificates made by openssl for the test.
#include "tests/gateway/gateway_fixture.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

// The gateway's broker URL and the watchers' subscriptions are both built from this, so changing
// it moves publisher and subscriber together.
const std::string Prefix = "secure/line";

// Each test starts a broker of its own that allows only what it says.
class GatewaySecureTest : public GatewayFixtureUnder<Prefix>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(certificates.Made());
    }
    // The one-line gateway on unit 0 of `sim`, reaching the broker with `access`.
    QStringList Gateway(const SimProcess &sim, const QStringList &access) const
    {
        return OnPort(sim.Path(), "0", QStringList{"--every", "100"} + access);
    }

    const TestCertificates certificates;
};

bool Positions(TestSubscriber &subscriber, std::size_t count)
{
    return WaitForCounts(subscriber, {{Prefix + "/0/position", count}}, 10000);
}

TEST_F(GatewaySecureTest, RightPasswordOverTlsDeliversAndAWrongOneEndsTheRunWithExit5)
{
    const std::string password = "correct horse; battery # staple";
    BrokerProcess &broker =
        StartBroker({&certificates, {{"gateway", password}, {"watcher", "w4tch"}}, false});
    SimProcess &sim = StartLine({"--unit", "0:M_Sens"});
    const std::string ca = certificates.File("ca.crt");
    TestSubscriber &watcher = Watch({Prefix + "/#"}, {ca, {}, {}, "watcher", "w4tch"});

    // As an editor saves it: one line end, not part of the password.
    const QString right = Write("right", QByteArray::fromStdString(password) + "\n");
    GatewayProcess gateway(Gateway(sim, {"--username", "gateway", "--password-file", right,
                                         "--cafile", QString::fromStdString(ca)}));
    ASSERT_TRUE(Positions(watcher, 3)) << gateway.Log().toStdString() << broker.Log().toStdString();
    EXPECT_EQ(gateway.Terminate(), 0);
    EXPECT_FALSE(gateway.Log().contains(QString::fromStdString(password)));

    const QString wrong = Write("wrong", "not the password\n");
    GatewayProcess refused(Gateway(sim, {"--username", "gateway", "--password-file", wrong,
                                         "--cafile", QString::fromStdString(ca)}));
    EXPECT_EQ(refused.Finished(10000), 5) << refused.Log().toStdString();
    EXPECT_TRUE(refused.Log().contains(QStringLiteral("the broker refused us: not authorised")))
        << refused.Log().toStdString();
}

TEST_F(GatewaySecureTest, ClientCertificateOfTheBrokersAuthorityDeliversAndAnotherEndsTheRun)
{
    BrokerProcess &broker = StartBroker({&certificates, {}, true});
    SimProcess &sim = StartLine({"--unit", "0:M_Sens"});
    const std::string ca = certificates.File("ca.crt");
    TestSubscriber &watcher = Watch(
        {Prefix + "/#"}, {ca, certificates.File("watcher.crt"), certificates.File("watcher.key")});

    const auto withCertificate = [&](const char *name) {
        return QStringList{
            "--cafile",
            QString::fromStdString(ca),
            "--cert",
            QString::fromStdString(certificates.File((name + std::string(".crt")).c_str())),
            "--key",
            QString::fromStdString(certificates.File((name + std::string(".key")).c_str()))};
    };
    GatewayProcess gateway(Gateway(sim, withCertificate("gateway")));
    ASSERT_TRUE(Positions(watcher, 3)) << gateway.Log().toStdString() << broker.Log().toStdString();
    EXPECT_EQ(gateway.Terminate(), 0);

    GatewayProcess refused(Gateway(sim, withCertificate("rogue")));
    EXPECT_EQ(refused.Finished(15000), 5) << refused.Log().toStdString();
    EXPECT_TRUE(refused.Log().contains(QStringLiteral("the broker refused us: ")) &&
                refused.Log().contains(QStringLiteral("unknown ca")))
        << refused.Log().toStdString();
}

// A broker certificate we must not trust ends the run at once, saying what is wrong with it:
// retrying cannot mend it.
TEST_F(GatewaySecureTest, BrokerCertificateForAnotherNameOrAnUnknownAuthorityOrOutOfDateEndsTheRun)
{
    SimProcess &sim = StartLine({"--unit", "0:M_Sens"});
    const QString password = Write("password", "pw\n");
    struct Case
    {
        std::string shown;  // the certificate the broker shows
        std::string caFile; // the authority we trust
        std::string reason;
    };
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
        SCOPED_TRACE(c.shown);
        StartBroker({&certificates, {{"gateway", "pw"}}, false, c.shown});
        QElapsedTimer took;
        took.start();
        GatewayProcess refused(Gateway(sim, {"--username", "gateway", "--password-file", password,
                                             "--cafile", QString::fromStdString(c.caFile)}));
        EXPECT_EQ(refused.Finished(15000), 5) << c.shown << refused.Log().toStdString();
        std::printf("%s certificate: exit after %lld ms\n", c.shown.c_str(),
                    static_cast<long long>(took.elapsed()));
        const QString log = refused.Log();
        EXPECT_TRUE(log.contains(QString::fromStdString(c.reason))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("next try"))) << "refused once, not retried";
        EXPECT_FALSE(log.contains(QStringLiteral("the broker refused us"))) << log.toStdString();
    }
}

} // namespace
