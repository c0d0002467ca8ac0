// The gateway's options from a config file and the command line, checked in one place.
#include "gateway/options.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class GatewayConfigTest : public ::testing::Test
{
protected:
    QString Write(const char *name, const QByteArray &content)
    {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return file.fileName();
    }
    static GivenOption Flag(const char *text, const char *name)
    {
        return {QString::fromLatin1(text), QStringLiteral("--") + QLatin1String(name)};
    }
    QTemporaryDir dir;
};

TEST_F(GatewayConfigTest, FileGivesEveryOptionAndFlagsWin)
{
    const QString password = Write("password", "s3cret; not # a comment\r\n");
    const QString ca = Write("ca.crt", "-----BEGIN CERTIFICATE-----\n");
    const QString config = Write("gateway.conf", "; the line\n"
                                                 "port = /dev/ttyUSB1\n"
                                                 "addresses = 0, 5,17,5\n"
                                                 "every = 250\n"
                                                 "mqtt = mqtts://broker.example/plant/line1\n"
                                                 "username = line1\n"
                                                 "password-file = " +
                                                     password.toUtf8() +
                                                     "\n"
                                                     "cafile = " +
                                                     ca.toUtf8() +
                                                     "\n"
                                                     "; a test broker\n"
                                                     "tls-insecure = yes\n"
                                                     "refresh = 30\n"
                                                     "ha-discovery = homeassistant\n"
                                                     "qos = 1\n");
    GivenOptions given{{"every", Flag("50", "every")}, {"qos", Flag("0", "qos")}};
    QString error;
    ASSERT_TRUE(ReadGatewayConfig(config, given, &error)) << error.toStdString();
    const auto setup = MakeGatewaySetup(given, &error);
    ASSERT_TRUE(setup) << error.toStdString();
    EXPECT_EQ(setup->port, "/dev/ttyUSB1");
    EXPECT_EQ(setup->options.addresses, (std::vector<std::uint8_t>{0, 5, 17}));
    EXPECT_EQ(setup->options.everyMs, 50) << "the flag wins";
    EXPECT_EQ(setup->options.qos, 0) << "the flag wins";
    EXPECT_EQ(setup->options.prefix, "plant/line1");
    EXPECT_EQ(setup->options.refreshS, 30);
    EXPECT_EQ(setup->options.discoveryPrefix, "homeassistant");
    EXPECT_TRUE(setup->broker.tls);
    EXPECT_EQ(setup->broker.port, 8883);
    EXPECT_EQ(setup->broker.username, "line1");
    EXPECT_EQ(setup->broker.password, "s3cret; not # a comment") << "one line end stripped";
    EXPECT_EQ(setup->broker.caFile, ca.toStdString());
    EXPECT_TRUE(setup->broker.tlsInsecure);
}

TEST_F(GatewayConfigTest, RefusesWhatCannotWorkAndSaysWhere)
{
    const QString password = Write("password", "pw\n");
    const QString empty = Write("empty", "\n");
    const QString key = Write("client.key", "key");
    const GivenOptions minimal{{"port", Flag("/dev/ttyUSB0", "port")},
                               {"addresses", Flag("0", "addresses")},
                               {"mqtt", Flag("mqtts://broker/x", "mqtt")}};
    struct Case
    {
        std::vector<std::pair<const char *, const char *>> flags; // on top of the minimal ones
        const char *error;                                        // a part of the message
    };
    const Case cases[] = {
        {{{"addresses", "0,32"}}, "--addresses: addresses are 0 to 31, not '32'"},
        {{{"every", "-1"}}, "--every: 0 to 3600000 ms, not '-1'"},
        {{{"qos", "2"}}, "--qos: 0 to 1"},
        {{{"mqtt", "mqtt://user:pw@broker/x"}}, "not taken in the URL"},
        {{{"password-file", "PASSWORD"}}, "--password-file: a password goes with a --username"},
        {{{"username", "u"}, {"password-file", "EMPTY"}}, "--password-file: holds no password"},
        {{{"username", "u"}, {"password-file", "/nonexistent/pw"}}, "cannot read /nonexistent/pw"},
        {{{"key", "KEY"}}, "--key: a client certificate takes --cert and --key together"},
        {{{"mqtt", "mqtt://broker/x"}, {"cafile", "PASSWORD"}},
         "--cafile: TLS options need an mqtts://"},
        {{{"tls-insecure", "maybe"}}, "--tls-insecure: true or false, not 'maybe'"},
        {{{"ha-discovery", "home/#"}}, "--ha-discovery: a topic prefix"},
        {{{"port", ""}}, "--port: which serial port"},
    };
    for (const Case &c : cases) {
        GivenOptions given = minimal;
        for (const auto &[name, text] : c.flags) {
            QString value = QString::fromLatin1(text);
            value.replace(QLatin1String("PASSWORD"), password)
                .replace(QLatin1String("EMPTY"), empty)
                .replace(QLatin1String("KEY"), key);
            given[name] = {value, QStringLiteral("--") + QLatin1String(name)};
        }
        QString error;
        EXPECT_FALSE(MakeGatewaySetup(given, &error)) << c.error;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error)))
            << error.toStdString() << " / " << c.error;
    }

    // A file: an unknown key (a typo) is no silent default, nor is a section, nor a # line
    // with an = in it (Qt reads that as a key).
    for (const QByteArray &content :
         {QByteArray("pasword-file = /etc/pw\n"), QByteArray("[gateway]\nport = /dev/ttyUSB0\n"),
          QByteArray("# port = /dev/ttyUSB0\n"), QByteArray("# see /etc/px550 = here\n")}) {
        GivenOptions given;
        QString error;
        EXPECT_FALSE(ReadGatewayConfig(Write("bad.conf", content), given, &error))
            << content.constData();
        EXPECT_TRUE(error.contains(QStringLiteral("bad.conf"))) << error.toStdString();
    }
    GivenOptions given;
    QString error;
    EXPECT_FALSE(ReadGatewayConfig(dir.filePath(QStringLiteral("missing.conf")), given, &error));
}

TEST_F(GatewayConfigTest, TheExampleConfigReadsAndExplainsEveryOption)
{
    const QString example = QStringLiteral(PX550_SOURCE_DIR "/docs/gateway.conf");
    GivenOptions given;
    QString error;
    ASSERT_TRUE(ReadGatewayConfig(example, given, &error)) << error.toStdString();
    const auto setup = MakeGatewaySetup(given, &error);
    ASSERT_TRUE(setup) << error.toStdString();
    EXPECT_EQ(setup->port, "/dev/ttyUSB0");
    QFile file(example);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const GatewayFlag &flag : GatewayFlags())
        EXPECT_TRUE(text.contains(QStringLiteral("\n%1 = ").arg(QLatin1String(flag.name))) ||
                    text.contains(QStringLiteral("\n;%1 = ").arg(QLatin1String(flag.name))))
            << flag.name;
}

} // namespace
