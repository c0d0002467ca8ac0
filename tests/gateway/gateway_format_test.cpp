// What the gateway accepts as a broker URL and what its position messages say.
#include "gateway/config/broker_url.h"
#include "gateway/mqtt/payloads.h"
#include "params/device_parameters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(BrokerUrlTest, AcceptsHostPortAndPrefixAndRefusesTheRest)
{
    struct Good
    {
        const char *url;
        const char *host;
        int port;
        const char *prefix;
    };
    const Good good[] = {
        {"mqtt://127.0.0.1:1884/plant/line1", "127.0.0.1", 1884, "plant/line1"},
        {"mqtt://broker", "broker", 1883, "px550"},
        {"MQTT://broker/", "broker", 1883, "px550"},
        {"mqtt://[::1]:8883/a/", "::1", 8883, "a"},
        {"mqtt://[fe80::1]/x", "fe80::1", 1883, "x"},
        {"mqtt://broker:/x", "broker", 1883, "x"}, // an empty port is no port
        {"mqtt://broker/a%2Fb", "broker", 1883, "a/b"},
        {"mqtts://broker/x", "broker", 8883, "x"},
        {"MQTTS://[::1]:9999", "::1", 9999, "px550"},
    };
    for (const Good &g : good) {
        QString error;
        const auto url = ParseBrokerUrl(g.url, &error);
        ASSERT_TRUE(url) << g.url << ": " << error.toStdString();
        EXPECT_EQ(url->host, g.host) << g.url;
        EXPECT_EQ(url->port, g.port) << g.url;
        EXPECT_EQ(url->prefix, g.prefix) << g.url;
        EXPECT_EQ(url->tls, QString(g.url).startsWith("mqtts", Qt::CaseInsensitive)) << g.url;
    }
    const char *bad[] = {
        "tcp://broker:1883/x", "ssl://broker/x",
        "mqtt://:1883/x",      "mqtt://broker/a?b",
        "mqtt://broker:0/x",   "mqtt://broker:65536",
        "mqtt://broker:12ab",  "mqtt://user:pw@broker/x",
        "mqtt://broker/a/+/b", "mqtt://broker/a/#",
        "mqtt://broker/a//b",  "mqtt://::1/x",
        "mqtt://[::1/x",       "",
    };
    for (const char *url : bad) {
        QString error;
        EXPECT_FALSE(ParseBrokerUrl(url, &error)) << url;
        EXPECT_FALSE(error.isEmpty()) << url;
    }
    QString error;
    ParseBrokerUrl("mqtt://operator:s3cret@broker/x", &error);
    EXPECT_TRUE(error.contains(QStringLiteral("password")));
}

UnitDisplay Record(int type, int unit, int modulo360, int decimals, int resolutionUm)
{
    UnitDisplay display;
    display.type = type;
    display.unit = unit;
    display.modulo360 = modulo360;
    display.decimals = decimals;
    display.resolutionUm = resolutionUm;
    return display;
}

TEST(PositionMessageTest, GivesTheDisplayedNumberItsUnitAndTheWindowsText)
{
    struct Case
    {
        UnitDisplay record;
        double count;
        const char *text;
        const char *unit;
        std::optional<double> value;
    };
    // Texts and values worked by hand from the display rules.
    const Case cases[] = {
        {Record(M_Sens, 0, 0, 0, 1), -1234, "-1.234", "mm", -1.234},
        {Record(M_Incr, 1, 0, 0, 1000), 254, "10.0", "in", 10.0},
        {Record(E_Incr, 0, 0, 2, 1), 12345, "123.45", "mm", 123.45},
        {Record(E_Incr, 0, 1, 1, 1), 3605, "0.5", "deg", 0.5},
        {Record(E_1Vpp, 0, 1, 0, 1), -90, "270", "deg", 270},
        // An absolute encoder is never folded into a turn, Mod 360 or not.
        {Record(E_SSI, 0, 1, 0, 1), 400, "400", "mm", 400},
        {Record(E_Incr, 1, 1, 0, 1), 254, "10.0", "in", 10.0},
        // A fraction display: 123.45 mm is 4 55/64 in shown, 4.860 in as the inch display
        // gives it (12345 / 2540, three decimals); -151.13 mm is -5 15/16 in, -5.950 in.
        {Record(E_Incr, 2, 0, 2, 1), 12345, "4 . 55 . 64", "in", 4.86},
        {Record(E_SSI, 2, 0, 2, 1), -15113, "-5 . 15 . 16", "in", -5.95},
        // No number on the display, none in the message.
        {Record(M_Sens, 0, 0, 0, 1), 100000000, "- - - overflow - - -", "mm", std::nullopt},
        {Record(E_Incr, 7, 0, 0, 1), 5, "", "", std::nullopt},
        {Record(9, 0, 0, 0, 1), 5, "", "", std::nullopt},
    };
    const QDateTime time(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
    for (const Case &c : cases) {
        const QByteArray json = PositionJson(time, 5, c.record, c.count);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json.constData();
        EXPECT_EQ(object.value("text").toString().toStdString(), c.text) << json.constData();
        EXPECT_EQ(object.value("unit").toString().toStdString(), c.unit) << json.constData();
        EXPECT_EQ(object.value("count").toInteger(), static_cast<qint64>(c.count));
        if (c.value)
            EXPECT_DOUBLE_EQ(object.value("value").toDouble(NAN), *c.value) << json.constData();
        else
            EXPECT_TRUE(object.value("value").isNull()) << json.constData();
    }
    // The whole message, as consumers parse it.
    const QByteArray whole = PositionJson(time, 17, Record(M_Sens, 0, 0, 0, 1), -1234);
    EXPECT_FALSE(whole.contains('\n'));
    EXPECT_EQ(
        QJsonDocument::fromJson(whole).object(),
        QJsonDocument::fromJson(R"({"time":"2026-01-02T03:04:05.678Z","address":17,)"
                                R"("count":-1234,"value":-1.234,"text":"-1.234","unit":"mm"})")
            .object());
}

} // namespace
