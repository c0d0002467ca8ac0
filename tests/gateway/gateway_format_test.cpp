// What the gateway accepts as a broker URL and what its position messages say.
#include "service/line_gateway.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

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
    };
    for (const Good &g : good) {
        QString error;
        const auto url = ParseBrokerUrl(g.url, &error);
        ASSERT_TRUE(url) << g.url << ": " << error.toStdString();
        EXPECT_EQ(url->host, g.host) << g.url;
        EXPECT_EQ(url->port, g.port) << g.url;
        EXPECT_EQ(url->prefix, g.prefix) << g.url;
    }
    const char *bad[] = {
        "tcp://broker:1883/x", "mqtts://broker/x",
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

DeviceParameterRecord Record(int type, int unit, int modulo360, int decimals, int resolutionUm)
{
    DeviceParameterRecord record;
    record.Type = type;
    record.Unit = unit;
    record.Modulo360 = modulo360;
    record.Decimals = decimals;
    record.ResolutionUm = resolutionUm;
    return record;
}

TEST(PositionMessageTest, NamesTheUnitTheTextIsShownIn)
{
    struct Case
    {
        DeviceParameterRecord record;
        double count;
        const char *text;
        const char *unit;
    };
    // Texts worked by hand from the display rules.
    const Case cases[] = {
        {Record(M_Sens, 0, 0, 0, 1), -1234, "-1.234", "mm"},
        {Record(M_Incr, 1, 0, 0, 1000), 254, "10.0", "inch"},
        {Record(E_Incr, 0, 0, 2, 1), 12345, "123.45", "mm"},
        {Record(E_Incr, 0, 1, 1, 1), 3605, "0.5", "deg"},
        {Record(E_1Vpp, 0, 1, 0, 1), -90, "270", "deg"},
        // An absolute encoder is never folded into a turn, Mod 360 or not.
        {Record(E_SSI, 0, 1, 0, 1), 400, "400", "mm"},
        {Record(E_Incr, 1, 1, 0, 1), 254, "10.0", "inch"},
        {Record(E_Incr, 7, 0, 0, 1), 5, "", ""},
        {Record(9, 0, 0, 0, 1), 5, "", ""},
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
    }
    // The whole message, as consumers parse it.
    const QByteArray whole = PositionJson(time, 17, Record(M_Sens, 0, 0, 0, 1), -1234);
    EXPECT_FALSE(whole.contains('\n'));
    EXPECT_EQ(QJsonDocument::fromJson(whole).object(),
              QJsonDocument::fromJson(R"({"time":"2026-01-02T03:04:05.678Z","address":17,)"
                                      R"("count":-1234,"text":"-1.234","unit":"mm"})")
                  .object());
}

} // namespace
