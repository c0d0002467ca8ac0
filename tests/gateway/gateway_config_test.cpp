// The gateway's options from a config file and the command line, checked in one place.
#include "gateway/config/config_file.h"
#include "gateway/config/gateway_flags.h"
#include "gateway/config/gateway_setup.h"
#include "gateway/config/listener.h"
#include "gateway/config/named_lines.h"
#include "gateway/config/options.h"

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
    std::vector<GivenLine> lines; // the [line] sections of the files read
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
    ASSERT_TRUE(ReadGatewayConfig(config, given, lines, &error)) << error.toStdString();
    const auto setup = MakeGatewaySetup(given, {}, &error);
    ASSERT_TRUE(setup) << error.toStdString();
    EXPECT_EQ(setup->lines.front().port, "/dev/ttyUSB1");
    EXPECT_EQ(setup->lines.front().options.addresses, (std::vector<std::uint8_t>{0, 5, 17}));
    EXPECT_EQ(setup->lines.front().options.everyMs, 50) << "the flag wins";
    EXPECT_EQ(setup->options.qos, 0) << "the flag wins";
    EXPECT_EQ(setup->options.prefix, "plant/line1");
    EXPECT_EQ(setup->lines.front().options.refreshS, 30);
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
        {{{"mqtt", "mqtt://user@broker/x"}}, "a user name or password is not taken in the URL"},
        {{{"password-file", "PASSWORD"}}, "--password-file: a password goes with a --username"},
        {{{"username", "u"}, {"password-file", "EMPTY"}}, "--password-file: holds no password"},
        {{{"username", "u"}, {"password-file", "/nonexistent/pw"}}, "cannot read /nonexistent/pw"},
        {{{"key", "KEY"}}, "--key: a client certificate takes --cert and --key together"},
        {{{"mqtt", "mqtt://broker/x"}, {"cafile", "PASSWORD"}},
         "--cafile: TLS options need an mqtts://"},
        {{{"tls-insecure", "maybe"}}, "--tls-insecure: true or false, not 'maybe'"},
        {{{"ha-discovery", "home/#"}}, "--ha-discovery: a topic prefix"},
        {{{"port", ""}}, "--port: which serial port"},
        {{{"reference", "/nonexistent/reference"}},
         "--reference: /nonexistent/reference: no such folder"},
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
        EXPECT_FALSE(MakeGatewaySetup(given, {}, &error)) << c.error;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error)))
            << error.toStdString() << " / " << c.error;
    }

    // A file: an unknown key (a typo) is no silent default, nor is a section, nor a # line
    // with an = in it (Qt reads that as a key).
    for (const QByteArray &content :
         {QByteArray("pasword-file = /etc/pw\n"), QByteArray("[gateway]\nport = /dev/ttyUSB0\n"),
          QByteArray("[line a]\nqos = 1\n"), QByteArray("[line 7]\nport = /dev/ttyUSB0\n"),
          QByteArray("[line a]\nport = x\n[line a]\nport = y\n"),
          QByteArray("# port = /dev/ttyUSB0\n"), QByteArray("# see /etc/px550 = here\n")}) {
        GivenOptions given;
        QString error;
        EXPECT_FALSE(ReadGatewayConfig(Write("bad.conf", content), given, lines, &error))
            << content.constData();
        EXPECT_TRUE(error.contains(QStringLiteral("bad.conf"))) << error.toStdString();
    }
    GivenOptions given;
    QString error;
    EXPECT_FALSE(
        ReadGatewayConfig(dir.filePath(QStringLiteral("missing.conf")), given, lines, &error));
}

TEST_F(GatewayConfigTest, PasswordInTheUrlIsRefusedMaskedAndAPasswordFileOthersReadIsWarnedOf)
{
    const QString passwordFile = Write("password", "pw\n");
    const GivenOptions minimal{{"port", Flag("/dev/ttyUSB0", "port")},
                               {"addresses", Flag("0", "addresses")}};
    struct Case
    {
        const char *url;
        const char *shown;
    };
    const Case cases[] = {
        {"mqtts://user:S3cr3t@host/p", "mqtts://user:***@host/p: a password is not taken"},
        {"mqtt://user:S3cr3t@host:1883", "mqtt://user:***@host:1883: a password"},
        // Characters Qt would complain of, or that end the host part early.
        {"mqtts://user:S3cr3t/?#x@host/p", "mqtts://user:***@host/p"},
        {"mqtts://user:S3cr3t%zz@host/p", "mqtts://user:***@host/p"},
        {"mqtts://:S3cr3t@host", "mqtts://:***@host"},
    };
    for (const Case &c : cases) {
        GivenOptions given = minimal;
        given["mqtt"] = Flag(c.url, "mqtt");
        QString error;
        EXPECT_FALSE(MakeGatewaySetup(given, {}, &error)) << c.url;
        EXPECT_TRUE(error.contains(QLatin1String(c.shown))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("S3cr3t"))) << error.toStdString();
    }
    // A prefix with an @ after a port holds no password.
    GivenOptions atInPrefix = minimal;
    atInPrefix["mqtt"] = Flag("mqtt://host:1883/plant@site", "mqtt");
    QString why;
    const auto withAt = MakeGatewaySetup(atInPrefix, {}, &why);
    ASSERT_TRUE(withAt) << why.toStdString();
    EXPECT_EQ(withAt->options.prefix, "plant@site");

    // The same from a config file.
    GivenOptions given;
    QString error;
    ASSERT_TRUE(ReadGatewayConfig(Write("url.conf", "port = /dev/ttyUSB0\naddresses = 0\n"
                                                    "mqtt = mqtts://user:S3cr3t@host/p\n"),
                                  given, lines, &error));
    EXPECT_FALSE(MakeGatewaySetup(given, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("url.conf: mqtt: mqtts://user:***@host/p")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("S3cr3t"))) << error.toStdString();

    // A password file: quiet at 0600, one warning when its group or anyone may read it.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const auto &[extra, warned] :
         {std::pair{QFileDevice::Permissions(), false},
          std::pair{QFileDevice::Permissions(QFileDevice::ReadGroup), true},
          std::pair{QFileDevice::Permissions(QFileDevice::ReadOther), true}}) {
        ASSERT_TRUE(QFile::setPermissions(passwordFile, owner | extra));
        GivenOptions withPassword = minimal;
        withPassword["mqtt"] = Flag("mqtts://host/p", "mqtt");
        withPassword["username"] = Flag("u", "username");
        withPassword["password-file"] = {passwordFile, QStringLiteral("--password-file")};
        const auto setup = MakeGatewaySetup(withPassword, {}, &error);
        ASSERT_TRUE(setup) << error.toStdString();
        ASSERT_EQ(setup->warnings.size(), warned ? 1 : 0) << int(extra);
        if (warned)
            EXPECT_TRUE(setup->warnings[0].contains(passwordFile + QStringLiteral(" may be read "
                                                                                  "by others")))
                << setup->warnings[0].toStdString();
    }
}

TEST_F(GatewayConfigTest, FileWithATwiceGivenKeyAControlCharacterOrOverAMegabyteIsRefused)
{
    const QByteArray start = "; line one\nport = /dev/ttyUSB0\naddresses = 0\n";
    // A megabyte of comments, each line harmless: only the size is wrong.
    QByteArray huge = start;
    while (huge.size() <= 1024 * 1024)
        huge += "; " + QByteArray(78, 'x') + "\n";
    struct Case
    {
        QByteArray content;
        const char *error; // a part of the message
    };
    const Case cases[] = {
        {start + "every = 100\n\nevery = 200\n", "line 6: 'every' given twice (first on line 4)"},
        {start + "every=2\nevery =3\n", "line 5: 'every' given twice (first on line 4)"},
        {start + QByteArray("every = 2\0 00\n", 14), "line 4: a NUL byte"},
        {start + "every = 2\x01\n", "line 4: a control character (0x01)"},
        {start + "username = a\x1b[2Jb\n", "line 4: a control character (0x1b)"},
        {"port = /dev/ttyUSB0\rmqtt = mqtt://x\n", "line 1: a control character (0x0d)"},
        {huge, "bytes; a config file is at most 1048576 bytes"},
    };
    for (const Case &c : cases) {
        GivenOptions given;
        QString error;
        EXPECT_FALSE(ReadGatewayConfig(Write("strict.conf", c.content), given, lines, &error))
            << c.error;
        EXPECT_TRUE(error.contains(QStringLiteral("strict.conf: ")) &&
                    error.contains(QLatin1String(c.error)))
            << error.toStdString() << " / " << c.error;
    }

    // What stays allowed: tabs, line ends of either kind, text beyond ASCII, the same text
    // in a comment twice.
    GivenOptions given;
    QString error;
    EXPECT_TRUE(ReadGatewayConfig(Write("fine.conf", "; port\r\n; port\r\nport =\t/dev/ttyUSB0\r\n"
                                                     "username = Jörg\n"),
                                  given, lines, &error))
        << error.toStdString();
    EXPECT_EQ(given["username"].text, QStringLiteral("Jörg"));
}

TEST_F(GatewayConfigTest, TheExampleConfigReadsAndExplainsEveryOption)
{
    const QString example = QStringLiteral(PX550_SOURCE_DIR "/docs/gateway.conf");
    GivenOptions given;
    QString error;
    ASSERT_TRUE(ReadGatewayConfig(example, given, lines, &error)) << error.toStdString();
    const auto setup = MakeGatewaySetup(given, {}, &error);
    ASSERT_TRUE(setup) << error.toStdString();
    EXPECT_EQ(setup->lines.front().port, "/dev/ttyUSB0");
    QFile file(example);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const GatewayFlag &flag : GatewayFlags())
        EXPECT_TRUE(text.contains(QStringLiteral("\n%1 = ").arg(QLatin1String(flag.name))) ||
                    text.contains(QStringLiteral("\n;%1 = ").arg(QLatin1String(flag.name))))
            << flag.name;
}

TEST_F(GatewayConfigTest, NamedLinesFromFlagsAndSectionsTakeTheirOwnOptionsOverTheGateways)
{
    const QString config = Write("lines.conf", "mqtt = mqtt://broker/plant\n"
                                               "every = 500\n"
                                               "[line press3]\n"
                                               "port = /dev/ttyUSB3\n"
                                               "addresses = 1\n"
                                               "[line press1]\n"
                                               "port = /dev/ttyUSB0\n"
                                               "addresses = 0, 5\n"
                                               "[line press2]\n"
                                               "port = /dev/ttyUSB1\n"
                                               "addresses = 3\n"
                                               "every = 200\n"
                                               "on-change = 4\n");
    QString error;
    auto flagged = ParseLineFlag(QStringLiteral("press2=/dev/ttyS9@1,2"), &error);
    ASSERT_TRUE(flagged) << error.toStdString();
    lines.push_back(*flagged); // given on the command line: wins over the section of its name
    GivenOptions given;
    ASSERT_TRUE(ReadGatewayConfig(config, given, lines, &error)) << error.toStdString();
    auto setup = MakeGatewaySetup(given, lines, &error);
    ASSERT_TRUE(setup) << error.toStdString();
    ASSERT_EQ(setup->lines.size(), 3u);
    const LineSetup &second = setup->lines[0]; // the flag came first, then the file's order
    EXPECT_EQ(setup->lines[1].name, "press3");
    const LineSetup &first = setup->lines[2];
    EXPECT_EQ(second.name, "press2");
    EXPECT_EQ(second.port, "/dev/ttyS9");
    EXPECT_EQ(second.options.addresses, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(second.options.everyMs, 500) << "the section's every went with the section";
    EXPECT_EQ(second.options.prefix, "plant/press2");
    EXPECT_EQ(first.name, "press1");
    EXPECT_EQ(first.options.addresses, (std::vector<std::uint8_t>{0, 5}));
    EXPECT_EQ(first.options.onChangeCounts, -1);
    EXPECT_TRUE(SameLineSetup(first, first));
    EXPECT_FALSE(SameLineSetup(first, second));

    // What cannot work together is refused, saying where.
    const GivenOptions broker{{"mqtt", Flag("mqtt://broker/plant", "mqtt")}};
    struct Case
    {
        std::vector<const char *> lines;
        std::vector<std::pair<const char *, const char *>> flags;
        const char *error;
    };
    const Case cases[] = {
        {{"a/b=/dev/x@1"}, {}, "a line's name is 1 to 32 letters"},
        {{"12=/dev/x@1"}, {}, "a line's name is not a number"},
        {{"a=/dev/x"}, {}, "NAME=PORT@ADDRESSES"},
        {{"a=/dev/x@40"}, {}, "addresses are 0 to 31, not '40'"},
        {{"a=/dev/x@1", "b=/dev/x@2"}, {}, "/dev/x is line a's port already"},
        {{"a=/dev/x@1", "a=/dev/y@2"}, {}, "a second line named a"},
        {{"a=/dev/x@1"}, {{"port", "/dev/z"}}, "--port: named lines take their own"},
        {{"a=/dev/x@1"}, {{"modbus", "plc:502"}}, "--modbus: HOST:PORT with an IP address"},
        {{"a=/dev/x@1"}, {{"heartbeat", "10"}}, "a heartbeat goes with --on-change"},
    };
    for (const Case &c : cases) {
        GivenOptions options = broker;
        for (const auto &[name, text] : c.flags)
            options[name] = Flag(text, name);
        std::vector<GivenLine> given_lines;
        QString why;
        for (const char *text : c.lines) {
            if (auto line = ParseLineFlag(QString::fromLatin1(text), &why))
                given_lines.push_back(*line);
        }
        if (given_lines.size() == c.lines.size())
            EXPECT_FALSE(MakeGatewaySetup(options, given_lines, &why)) << c.error;
        EXPECT_TRUE(why.contains(QLatin1String(c.error))) << why.toStdString() << " / " << c.error;
    }
}

// Every face listens where this one reading says: the host as the log shows it, the address it
// binds. Host names are refused but localhost, in any case: a name does not differ by case.
TEST(ListenerTest, HostAndPortOrWhyNot)
{
    const struct
    {
        const char *text;
        const char *host; // nullptr: refused
        const char *address;
        quint16 port;
    } cases[] = {
        {"127.0.0.1:1502", "127.0.0.1", "127.0.0.1", 1502},
        {"0.0.0.0:0", "0.0.0.0", "0.0.0.0", 0},
        {"[::1]:9100", "::1", "::1", 9100},
        {"localhost:65535", "127.0.0.1", "127.0.0.1", 65535},
        {"LocalHost:1502", "127.0.0.1", "127.0.0.1", 1502},
        {"1502", nullptr, nullptr, 0},
        {":1502", nullptr, nullptr, 0},
        {"plc:502", nullptr, nullptr, 0},
        {"127.0.0.1:", nullptr, nullptr, 0},
        {"127.0.0.1:65536", nullptr, nullptr, 0},
        {"127.0.0.1:-1", nullptr, nullptr, 0},
        {"[::1:1502", nullptr, nullptr, 0},
    };
    for (const auto &c : cases) {
        QString why;
        const std::optional<Listener> listener = ParseListener(QString::fromLatin1(c.text), &why);
        if (!c.host) {
            EXPECT_FALSE(listener) << c.text;
            EXPECT_EQ(why, QStringLiteral("HOST:PORT with an IP address (127.0.0.1:1502, "
                                          "[::1]:1502, 0.0.0.0:1502), not '%1'")
                               .arg(QLatin1String(c.text)));
            continue;
        }
        ASSERT_TRUE(listener) << c.text << ": " << why.toStdString();
        EXPECT_TRUE(listener->on);
        EXPECT_EQ(listener->host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(listener->address, QHostAddress(QLatin1String(c.address))) << c.text;
        EXPECT_EQ(listener->port, c.port) << c.text;
    }
}

} // namespace
