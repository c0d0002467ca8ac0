// The gateway's health and metrics: the exposition as prometheus_client's parser reads it, the
// health summary, and the HTTP face over real sockets on 127.0.0.1.
#include "gateway/faces/gateway_metrics.h"
#include "gateway/faces/http_face.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done`, or gives up after a guard far beyond any expected wait.
bool RunUntil(const std::function<bool()> &done, int guardMs = 30000)
{
    const QDeadlineTimer guard(guardMs);
    // The condition is tested before the guard, so one that already holds returns true without
    // turning the loop at all.
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The exposition as the parser understood it, samples by name and labels.
struct ParsedExposition
{
    // True only when the parser script ended normally with exit code 0.
    bool accepted = false;
    QString complaints;  // the parser's or the format rules' words
    QString contentType; // when fetched over HTTP
    std::map<QString, QString> types;
    // The key is the name with its full label set. The inner map sorts the labels, so the order in
    // which they were written does not matter.
    std::map<std::pair<QString, std::map<QString, QString>>, double> samples;

    // The labels must match completely: asking with {line} does not find a sample that has {line,
    // address}. An empty result means the sample is absent, which the tests must tell apart from a
    // sample of 0.
    std::optional<double> Value(const QString &name, const std::map<QString, QString> &labels) const
    {
        const auto found = samples.find({name, labels});
        return found == samples.end() ? std::nullopt : std::optional(found->second);
    }
};

// Parses `text`, or what a GET of `url` brings: the event loop runs meanwhile, so a face in this
// process can answer.
ParsedExposition Parse(const QByteArray &text, const QString &url = {})
{
    QProcess parser;
    QStringList arguments{QStringLiteral(METRICS_PARSE_SCRIPT)};
    if (!url.isEmpty())
        arguments << url;
    parser.start(QStringLiteral(METRICS_PYTHON), arguments);
    ParsedExposition parsed;
    // A missing interpreter shows up as not accepted, with Qt's error text as the complaint, and
    // not as an empty but valid exposition.
    if (!parser.waitForStarted()) {
        parsed.complaints = parser.errorString();
        return parsed;
    }
    parser.write(text);
    // Gives the script its end of input; without this, a read to the end of standard input would
    // never return.
    parser.closeWriteChannel();
    // Not waitForFinished: that would block this thread without running the event loop, and a face
    // living on it could not serve the script's GET.
    RunUntil([&] { return parser.state() == QProcess::NotRunning; });
    parsed.complaints = QString::fromUtf8(parser.readAllStandardError());
    // The exit code means nothing after a crash, so the exit status is checked with it.
    parsed.accepted = parser.exitStatus() == QProcess::NormalExit && parser.exitCode() == 0;
    // Output that is not a JSON object gives an empty one here, and so no types and no samples.
    const QJsonObject result = QJsonDocument::fromJson(parser.readAllStandardOutput()).object();
    parsed.contentType = result[u"contentType"].toString();
    for (const QJsonValue family : result[u"families"].toArray())
        parsed.types[family[u"name"].toString()] = family[u"type"].toString();
    for (const QJsonValue sample : result[u"samples"].toArray()) {
        std::map<QString, QString> labels;
        const QJsonObject object = sample[u"labels"].toObject();
        for (auto label = object.begin(); label != object.end(); ++label)
            labels[label.key()] = label.value().toString();
        parsed.samples[{sample[u"name"].toString(), labels}] = sample[u"value"].toDouble();
    }
    return parsed;
}

// A fixed moment that the scripted readings are offset from. The tests pass their own "now" as
// another offset, so expected ages are exact: read at 10000 ms and seen at 12500 ms is 2.5 s.
const QDateTime Start = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);

// A successful poll: `responseMs` feeds the response histogram and `atMs`, counted from Start, the
// age of the last answer.
UnitReading Answered(int line, std::uint8_t address, int responseMs, qint64 atMs)
{
    UnitReading reading;
    reading.line = line;
    reading.address = address;
    reading.answered = true;
    reading.online = true;
    reading.hasPosition = true;
    reading.readAt = Start.addMSecs(atMs);
    reading.responseMs = responseMs;
    return reading;
}

// A poll without an answer, so the read time and response time keep their defaults. `online` is
// separate because one missed poll need not make a unit unavailable: unit 0 below misses one and
// stays online.
UnitReading Silent(int line, std::uint8_t address, bool online)
{
    UnitReading reading;
    reading.line = line;
    reading.address = address;
    reading.online = online;
    return reading;
}

// Puts the line number first in a short call; `why` matters for a lost line, whose health text
// repeats it.
LineReport Report(int line, LineReport::State state, const QString &why = {})
{
    return {line, state, why};
}

// A name that needs every escape a label value has.
const QString OddName = QStringLiteral("north \"A\"\\1\nx");
// Also the label of its line: a line declared with an empty name is shown under its port.
const QString OnePort = QStringLiteral("/tmp/px550-line");

// Two lines: a named one with two units, whose port was lost twice, and the one-line form.
// Numbers chosen by hand; the expected values below are counted from them.
GatewayMetrics ScriptedPlant()
{
    GatewayMetrics metrics;
    // Lines are declared before any report or reading, because news of an undeclared line or unit
    // is dropped. The last two readings below rely on that.
    metrics.SetLine(0, OddName, QStringLiteral("/dev/ttyUSB0"), {0, 5});
    metrics.SetLine(1, QString(), OnePort, {3});
    // The line goes lost, open, lost, lost, open. The second of two losses in a row is the same
    // outage, so three reports count as 2 in line_lost_total.
    for (const LineReport &report :
         {Report(0, LineReport::Lost, "No such device"), Report(0, LineReport::Open),
          Report(0, LineReport::Lost, "Input/output error"),
          Report(0, LineReport::Lost, "No such device"), Report(0, LineReport::Open),
          Report(1, LineReport::Open)})
        metrics.Line(report);
    // Unit 0: 8, 40, 50 (on a bucket's bound), 120 ms, one silent poll, then 600 ms (beyond the
    // last bound) at 10 s.
    for (const UnitReading &reading :
         {Answered(0, 0, 8, 1000), Answered(0, 0, 40, 2000), Answered(0, 0, 50, 3000),
          Answered(0, 0, 120, 4000), Silent(0, 0, true), Answered(0, 0, 600, 10000),
          Silent(0, 5, false), Silent(0, 5, false), Silent(0, 5, false), Answered(1, 3, 30, 12000),
          // a unit and a line nobody declared: late news of what a reload removed
          Answered(0, 9, 30, 12000), Answered(7, 0, 30, 12000)})
        metrics.Reading(reading);
    metrics.Lent(1, true);
    return metrics;
}

// The six numbers all differ, so two figures swapped in the exposition would be noticed.
const BrokerSnapshot Broker{true, 3, 120, 125, 2, 4, 1};

TEST(GatewayMetricsTest, ExpositionReadsBackWithTheCountedValues)
{
    const GatewayMetrics metrics = ScriptedPlant();
    // The clock is handed in, 12.5 s after Start. Unit 0 last answered at 10 s and unit 3 at 12 s,
    // which gives the ages 2.5 and 0.5 below.
    const QByteArray text = metrics.Exposition(Broker, Start.addMSecs(12500));
    const ParsedExposition parsed = Parse(text);
    // The tests below need a parsed text, so a refusal stops here and prints both the parser's
    // complaint and the exposition.
    ASSERT_TRUE(parsed.accepted) << parsed.complaints.toStdString() << "\n" << text.toStdString();

    const std::map<QString, QString> north{{"line", OddName}};
    const std::map<QString, QString> one{{"line", OnePort}};
    const auto unit = [](const QString &line, const char *address) {
        return std::map<QString, QString>{{"line", line}, {"address", address}};
    };
    const auto bucket = [](const QString &line, const char *address, const char *le) {
        return std::map<QString, QString>{{"line", line}, {"address", address}, {"le", le}};
    };
    struct Expected
    {
        const char *name;
        std::map<QString, QString> labels;
        double value;
    };
    const Expected expected[] = {
        {"px550_gateway_line_info", {{"line", OddName}, {"port", "/dev/ttyUSB0"}}, 1},
        {"px550_gateway_line_info", {{"line", OnePort}, {"port", OnePort}}, 1},
        {"px550_gateway_line_open", north, 1},
        {"px550_gateway_line_lent", north, 0},
        {"px550_gateway_line_lent", one, 1},
        {"px550_gateway_polls_total", north, 9},
        {"px550_gateway_poll_failures_total", north, 4},
        {"px550_gateway_line_lost_total", north, 2},
        {"px550_gateway_polls_total", one, 1},
        {"px550_gateway_poll_failures_total", one, 0},
        {"px550_gateway_line_lost_total", one, 0},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.01"), 1},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.025"), 1},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.05"), 3},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.1"), 3},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.15"), 4},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "0.5"), 4},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "0", "+Inf"), 5},
        {"px550_gateway_unit_response_seconds_count", unit(OddName, "0"), 5},
        {"px550_gateway_unit_response_seconds_sum", unit(OddName, "0"), 0.818},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OddName, "5", "+Inf"), 0},
        {"px550_gateway_unit_response_seconds_count", unit(OddName, "5"), 0},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OnePort, "3", "0.025"), 0},
        {"px550_gateway_unit_response_seconds_bucket", bucket(OnePort, "3", "0.05"), 1},
        {"px550_gateway_unit_last_answer_age_seconds", unit(OddName, "0"), 2.5},
        {"px550_gateway_unit_last_answer_age_seconds", unit(OnePort, "3"), 0.5},
        {"px550_gateway_unit_available", unit(OddName, "0"), 1},
        {"px550_gateway_unit_available", unit(OddName, "5"), 0},
        {"px550_gateway_unit_available", unit(OnePort, "3"), 1},
        {"px550_gateway_broker_connected", {}, 1},
        {"px550_gateway_broker_connects_total", {}, 3},
        {"px550_gateway_broker_messages_delivered_total", {}, 120},
        {"px550_gateway_broker_messages_sent_total", {}, 125},
        {"px550_gateway_broker_messages_dropped_total", {}, 2},
        {"px550_gateway_broker_queue_messages", {}, 4},
        {"px550_gateway_broker_in_flight_messages", {}, 1},
    };
    for (const Expected &e : expected) {
        const auto value = parsed.Value(e.name, e.labels);
        // Stops the test before the value is dereferenced.
        ASSERT_TRUE(value) << e.name << " missing";
        // Compares within a few units in the last place, since the sum is built from fractions
        // that binary floating point cannot hold exactly.
        EXPECT_DOUBLE_EQ(*value, e.value) << e.name;
    }
    // A unit that never answered has no age; what nobody declared is not shown.
    EXPECT_FALSE(parsed.Value("px550_gateway_unit_last_answer_age_seconds", unit(OddName, "5")));
    EXPECT_FALSE(parsed.Value("px550_gateway_unit_available", unit(OddName, "9")));
    EXPECT_EQ(parsed.types.at("px550_gateway_unit_response_seconds"), "histogram");
    // The parser names a counter's family without the _total that its samples carry, hence the
    // different name from the table above.
    EXPECT_EQ(parsed.types.at("px550_gateway_polls"), "counter");
    EXPECT_EQ(parsed.types.at("px550_gateway_unit_available"), "gauge");
}

TEST(GatewayMetricsTest, ReDeclaredLinesKeepTheirCountsAndRemovedOnesGo)
{
    GatewayMetrics metrics = ScriptedPlant();
    metrics.SetLine(0, OddName, QStringLiteral("/dev/ttyUSB0"), {0}); // unit 5 taken off
    metrics.SetLine(1, QStringLiteral("south"), OnePort, {3});        // renamed: a new series
    // The only reading after the rename, so the series "south" must stand at 1: the poll counted
    // under the old label is not carried over.
    metrics.Reading(Answered(1, 3, 30, 12000));
    // Declared and removed again at once, to show that a removed line leaves no series behind.
    metrics.SetLine(2, QStringLiteral("east"), QStringLiteral("/dev/ttyUSB2"), {1});
    metrics.RemoveLine(2);

    const ParsedExposition parsed = Parse(metrics.Exposition(Broker, Start.addMSecs(12500)));
    ASSERT_TRUE(parsed.accepted) << parsed.complaints.toStdString();
    const std::map<QString, QString> north{{"line", OddName}};
    // Still 9, although 3 of these polls were of unit 5, now gone: the line's counters are kept
    // apart from its units.
    EXPECT_EQ(parsed.Value("px550_gateway_polls_total", north), 9);
    EXPECT_EQ(parsed.Value("px550_gateway_line_lost_total", north), 2);
    // Unit 0 is in both declarations, so its histogram survives the second one with all 5 answers.
    EXPECT_EQ(parsed.Value("px550_gateway_unit_response_seconds_count",
                           {{"line", OddName}, {"address", "0"}}),
              5);
    EXPECT_FALSE(
        parsed.Value("px550_gateway_unit_available", {{"line", OddName}, {"address", "5"}}));
    EXPECT_EQ(parsed.Value("px550_gateway_polls_total", {{"line", "south"}}), 1);
    EXPECT_FALSE(parsed.Value("px550_gateway_polls_total", {{"line", OnePort}}));
    EXPECT_FALSE(parsed.Value("px550_gateway_line_open", {{"line", "east"}}));
    // A renamed line has not been reported open under its new name yet.
    EXPECT_EQ(parsed.Value("px550_gateway_line_open", {{"line", "south"}}), 0);
}

TEST(GatewayMetricsTest, HealthNamesWhatIsNotWell)
{
    struct Case
    {
        const char *what;
        std::function<void(GatewayMetrics &)> change;
        bool brokerConnected;
        // Must be written in sorted order, because the problems found are sorted before they are
        // compared.
        std::vector<QString> problems;
    };
    const Case cases[] = {
        {"all open, broker connected", [](GatewayMetrics &) {}, true, {}},
        {"a line lost",
         [](GatewayMetrics &m) {
             m.Line(Report(1, LineReport::Lost, "No such file or directory"));
         },
         true,
         {"line /tmp/px550-line is lost: No such file or directory"}},
        {"the broker away", [](GatewayMetrics &) {}, false, {"the MQTT broker is not connected"}},
        {"a line not yet open and a stopped one, broker away",
         [](GatewayMetrics &m) {
             m.SetLine(2, QStringLiteral("east"), QStringLiteral("/dev/ttyUSB2"), {1});
             m.Line(Report(1, LineReport::Stopped));
         },
         false,
         {"line /tmp/px550-line is stopped", "line east (/dev/ttyUSB2) is not open yet",
          "the MQTT broker is not connected"}},
    };
    for (const Case &c : cases) {
        // A fresh plant for each case, so one case's change does not leak into the next.
        GatewayMetrics metrics = ScriptedPlant();
        c.change(metrics);
        BrokerSnapshot broker = Broker;
        broker.connected = c.brokerConnected;
        const GatewayMetrics::Health health = metrics.HealthSummary(broker, Start.addMSecs(12500));
        QJsonParseError error;
        const QJsonObject summary = QJsonDocument::fromJson(health.json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.what;
        // The flag decides the HTTP status and the text is what a reader sees, so both must agree
        // on whether there are problems.
        EXPECT_EQ(health.ok, c.problems.empty()) << c.what;
        EXPECT_EQ(summary[u"status"].toString(), c.problems.empty() ? "ok" : "failing") << c.what;
        std::vector<QString> problems;
        for (const QJsonValue problem : summary[u"problems"].toArray())
            problems.push_back(problem.toString());
        // Sorting makes the check independent of the order in which the summary lists its
        // problems.
        std::sort(problems.begin(), problems.end());
        EXPECT_EQ(problems, c.problems) << c.what;
        EXPECT_EQ(summary[u"broker"][u"connected"].toBool(), c.brokerConnected) << c.what;
    }
    // The per-unit detail: unit 0 answered 2.5 s before, unit 5 never.
    const GatewayMetrics metrics = ScriptedPlant();
    const QJsonObject summary =
        QJsonDocument::fromJson(metrics.HealthSummary(Broker, Start.addMSecs(12500)).json).object();
    const QJsonArray units = summary[u"lines"][0][u"units"].toArray();
    // Guards the indexing below.
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0][u"lastAnswerAgeSeconds"].toDouble(), 2.5);
    EXPECT_TRUE(units[0][u"available"].toBool());
    EXPECT_FALSE(units[1].toObject().contains(u"lastAnswerAgeSeconds"));
    EXPECT_FALSE(units[1][u"available"].toBool());
}

// What came back on one connection.
struct HttpReply
{
    bool closed = false; // the server closed the connection
    // Stays 0 when no complete head arrived or when the first line is not an HTTP/1.1 status line.
    int status = 0;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray Header(const QByteArray &name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? QByteArray() : found->second;
    }
};

// Reads until the server closes, which ends each reply here; a connection kept open would run into
// RunUntil's guard and leave `closed` false. `received` belongs to the caller, so a test can print
// the raw bytes when it fails.
HttpReply ReadReply(QTcpSocket &socket, QByteArray &received)
{
    HttpReply reply;
    reply.closed = RunUntil([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    // Splits at the line feed; the trimmed calls below take off the carriage return that is left.
    const QList<QByteArray> lines = received.left(end).split('\n');
    const QList<QByteArray> status = lines.constFirst().trimmed().split(' ');
    if (status.size() >= 2 && status[0] == "HTTP/1.1")
        reply.status = status[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        reply.headers[lines[i].left(colon).toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // Skips the four bytes of the empty line that ends the head. The rest is taken as it came,
    // without regard to Content-Length, so a HEAD reply that wrongly carried a body would show.
    reply.body = received.mid(end + 4);
    return reply;
}

// Gives each test its own face on a free port. Face and client share one thread, so the face works
// only while the event loop turns: the helpers turn it between steps, and a blocking wait on a
// reply would never see one.
class HttpFaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The health callback reads the member at each call, so a test can change `health` after
        // the face is listening.
        face = std::make_unique<HttpFace>([this] { return health; }, [] { return MetricsBody; });
        QString error;
        // Port 0 lets the system choose a free one, so parallel runs do not collide; Port() then
        // tells which it was.
        ASSERT_TRUE(face->Listen(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
        ASSERT_NE(face->Port(), 0);
    }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, face->Port());
        // Can succeed before the face has accepted anything, because the system completes the
        // handshake for a listening socket by itself.
        EXPECT_TRUE(socket->waitForConnected(5000));
        QCoreApplication::processEvents(); // the server takes it before the next one comes
        return socket;
    }

    // Sends the request in the pieces given, letting the server read each before the next.
    HttpReply Exchange(const QList<QByteArray> &pieces)
    {
        auto socket = Connect();
        QByteArray received;
        for (const QByteArray &piece : pieces) {
            socket->write(piece);
            // Hands the piece to the system now. Left in Qt's buffer, several pieces could go out
            // as one and the test of split requests would prove nothing.
            socket->flush();
            QCoreApplication::processEvents();
        }
        return ReadReply(*socket, received);
    }

    static inline const QByteArray MetricsBody = "px550_gateway_broker_connected 1\n";
    // Declared before `face` and so destroyed after it: the face's callback reads this member.
    GatewayMetrics::Health health{true, R"({"status":"ok"})"};
    std::unique_ptr<HttpFace> face;
};

TEST_F(HttpFaceTest, AnswersGetAndHeadOfItsTwoPathsAndRefusesTheRest)
{
    const QByteArray metricsType = "text/plain; version=0.0.4; charset=utf-8";
    const QByteArray notFound = "Not Found\n";
    struct Case
    {
        const char *what;
        QList<QByteArray> request;
        int status;
        QByteArray type; // "" when not checked
        QByteArray body;
    };
    // The rows also fix the order of the checks: an unknown path gives 404 even with POST, so the
    // path is judged before the method. Methods are case-sensitive, so "get" is refused like
    // DELETE. A malformed request gives 400, while a well-formed one of another version gives 505.
    const Case cases[] = {
        {"metrics", {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"}, 200, metricsType, MetricsBody},
        {"healthz",
         {"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"},
         200,
         "application/json",
         R"({"status":"ok"})"},
        {"HEAD: headers only", {"HEAD /metrics HTTP/1.1\r\n\r\n"}, 200, metricsType, ""},
        {"a query is ignored",
         {"GET /metrics?x=1 HTTP/1.0\r\n\r\n"},
         200,
         metricsType,
         MetricsBody},
        {"in pieces, bare LF line ends",
         {"GE", "T /metr", "ics HTTP/1.1\nHost: x\n", "User-Agent: t\n", "\n"},
         200,
         metricsType,
         MetricsBody},
        {"empty lines before the request",
         {"\r\n\r\nGET /healthz HTTP/1.1\r\n\r\n"},
         200,
         "application/json",
         R"({"status":"ok"})"},
        {"POST with a body",
         {"POST /metrics HTTP/1.1\r\nContent-Length: 7\r\n\r\n", "a=b&c=d"},
         405,
         "",
         ""},
        {"DELETE", {"DELETE /healthz HTTP/1.1\r\n\r\n"}, 405, "", ""},
        {"lower-case method", {"get /metrics HTTP/1.1\r\n\r\n"}, 405, "", ""},
        {"root", {"GET / HTTP/1.1\r\n\r\n"}, 404, "", notFound},
        {"a longer path", {"GET /metrics/x HTTP/1.1\r\n\r\n"}, 404, "", notFound},
        {"unknown path with POST", {"POST /x HTTP/1.1\r\n\r\n"}, 404, "", notFound},
        {"not HTTP", {"hello there\r\n\r\n"}, 400, "", ""},
        {"no path", {"GET metrics HTTP/1.1\r\n\r\n"}, 400, "", ""},
        {"a header without colon", {"GET /metrics HTTP/1.1\r\nHost x\r\n\r\n"}, 400, "", ""},
        {"another version", {"GET /metrics HTTP/2.0\r\n\r\n"}, 505, "", ""},
    };
    for (const Case &c : cases) {
        const HttpReply reply = Exchange(c.request);
        EXPECT_TRUE(reply.closed) << c.what;
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (!c.type.isEmpty())
            EXPECT_EQ(reply.Header("content-type"), c.type) << c.what;
        // For the other statuses the body is left open, and the table's empty string is not
        // compared.
        if (c.status == 200 || c.status == 404)
            EXPECT_EQ(reply.body, c.body) << c.what;
        if (c.status == 405)
            EXPECT_EQ(reply.Header("allow"), "GET, HEAD") << c.what;
        // A HEAD reply announces the length that GET would send, although its own body is empty.
        if (QByteArray(c.what).startsWith("HEAD"))
            EXPECT_EQ(reply.Header("content-length"), QByteArray::number(MetricsBody.size()));
        EXPECT_EQ(reply.Header("connection"), "close") << c.what;
    }
}

TEST_F(HttpFaceTest, HealthzIs503WithTheBodyWhenNotWell)
{
    // Set after the face began to listen; the next request must already see it.
    health = {false, R"({"status":"failing","problems":["the MQTT broker is not connected"]})"};
    const HttpReply reply = Exchange({"GET /healthz HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.Header("content-type"), "application/json");
    // The 503 still carries the JSON, so whoever probes it can read the reason.
    EXPECT_EQ(reply.body, health.json);
}

TEST_F(HttpFaceTest, APeerThatShutsItsSideAfterTheRequestStillGetsTheAnswer)
{
    auto socket = Connect();
    socket->write("GET /metrics HTTP/1.0\r\n\r\n");
    // The request must have left Qt's buffer before the shutdown below, as nothing can be sent
    // afterwards.
    socket->flush();
    // Done on the descriptor to close the sending side alone: the server sees the end of input
    // while this socket can still receive. A server that took that for a vanished peer would drop
    // the answer.
    ASSERT_EQ(::shutdown(int(socket->socketDescriptor()), SHUT_WR), 0);
    QByteArray received;
    const HttpReply reply = ReadReply(*socket, received);
    EXPECT_EQ(reply.status, 200) << received.toStdString() << socket->errorString().toStdString();
    EXPECT_EQ(reply.body, MetricsBody);
}

TEST_F(HttpFaceTest, AnOverLongHeadIsRefusedAndClosed)
{
    // A complete request whose path alone fills the limit, so the rest of the line takes the head
    // beyond it.
    const QByteArray longPath =
        "GET /" + QByteArray(HttpFace::HeadLimit, 'a') + " HTTP/1.1\r\n\r\n";
    // Has no empty line at its end, so the refusal must come from the size alone and not from
    // parsing a finished head.
    const QByteArray endless =
        "GET /metrics HTTP/1.1\r\nX: " + QByteArray(HttpFace::HeadLimit, 'b');
    for (const QByteArray &request : {longPath, endless}) {
        const HttpReply reply = Exchange({request});
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.status, 431);
    }
}

TEST_F(HttpFaceTest, AnIncompleteRequestIsClosedAfterTheTimeout)
{
    // Set before the connection is made, so the short limit applies to it and the test need not
    // wait out the default.
    face->SetRequestTimeout(200ms);
    // The empty line that would end the head is missing, so the server has to keep waiting for
    // more.
    const HttpReply reply = Exchange({"GET /metrics HTTP/1.1\r\nHost: x\r\n"});
    EXPECT_TRUE(reply.closed);
    // The peer is told 408 before the close and not just cut off.
    EXPECT_EQ(reply.status, 408);
    EXPECT_TRUE(reply.body.startsWith("Request Timeout"));
}

TEST_F(HttpFaceTest, IdlePeersDoNotStallARequest)
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int idleClosed = 0;
    // These peers connect and send nothing; the request timeout is left at its default so that
    // they stay open during the exchange.
    for (int i = 0; i < 10; ++i) {
        idle.push_back(Connect());
        QObject::connect(idle.back().get(), &QTcpSocket::disconnected, [&] { ++idleClosed; });
    }
    const HttpReply reply = Exchange({"GET /metrics HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(idleClosed, 0); // answered while they still wait, not after they timed out
}

TEST_F(HttpFaceTest, PeersBeyondTheLimitWaitUntilOneIsDropped)
{
    // Short, because the extra peer is served only after an idle one has timed out.
    face->SetRequestTimeout(300ms);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int idleClosed = 0;
    // Takes up exactly the number of connections the face serves at once, so the next one is over
    // the limit.
    for (std::size_t i = 0; i < HttpFace::ConnectionLimit; ++i) {
        idle.push_back(Connect());
        QObject::connect(idle.back().get(), &QTcpSocket::disconnected, [&] { ++idleClosed; });
    }
    // Connects all the same: the system holds the connection for the listening socket until the
    // face takes it.
    auto socket = Connect();
    socket->write("GET /metrics HTTP/1.1\r\n\r\n");
    // -1 means no byte of the answer yet. The handler stores the count at the first bytes only, as
    // later ones may come after more idle peers have gone.
    int idleClosedBeforeAnswer = -1;
    QObject::connect(socket.get(), &QTcpSocket::readyRead, [&] {
        if (idleClosedBeforeAnswer < 0)
            idleClosedBeforeAnswer = idleClosed;
    });
    QByteArray received;
    const HttpReply reply = ReadReply(*socket, received);
    EXPECT_EQ(reply.status, 200);
    // At least one idle peer was closed before the answer began. A 0 would mean the extra peer was
    // served beyond the limit.
    EXPECT_GT(idleClosedBeforeAnswer, 0);
    // Each idle peer was told so and closed.
    EXPECT_TRUE(RunUntil([&] { return idleClosed == int(idle.size()); }));
    // Bytes received before the disconnect stay readable in the socket, so the replies can be
    // checked afterwards.
    for (const auto &peer : idle)
        EXPECT_TRUE(peer->readAll().startsWith("HTTP/1.1 408 "));
}

TEST(HttpFaceScrapeTest, AScraperReadsTheGatewaysMetrics)
{
    const GatewayMetrics metrics = ScriptedPlant();
    // Both callbacks use the real clock, as in service, so the ages differ from run to run and
    // only figures that do not depend on time are checked below.
    HttpFace face([&] { return metrics.HealthSummary(Broker, QDateTime::currentDateTimeUtc()); },
                  [&] { return metrics.Exposition(Broker, QDateTime::currentDateTimeUtc()); });
    QString error;
    ASSERT_TRUE(face.Listen(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    // With a URL the script fetches the text itself and the empty first argument is unused. Parse
    // turns the event loop meanwhile, which is what lets `face` answer.
    const ParsedExposition parsed =
        Parse({}, QStringLiteral("http://127.0.0.1:%1/metrics").arg(face.Port()));
    ASSERT_TRUE(parsed.accepted) << parsed.complaints.toStdString();
    EXPECT_EQ(parsed.contentType, "text/plain; version=0.0.4; charset=utf-8");
    // The same 9 polls as in the direct test, found under the odd name, so the escapes survive the
    // way over HTTP too.
    EXPECT_EQ(parsed.Value("px550_gateway_polls_total", {{"line", OddName}}), 9);
}

TEST(HttpFaceListenTest, SaysWhyItCannotListen)
{
    // Keeps its port taken for the whole test, so the first Listen must fail whatever else runs on
    // the machine.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    HttpFace face([] { return GatewayMetrics::Health{}; }, [] { return QByteArray(); });
    QString error;
    EXPECT_FALSE(face.Listen(QStringLiteral("127.0.0.1"), occupant.serverPort(), &error));
    // The text names address and port, so that the message alone tells an operator what to change.
    EXPECT_EQ(error, QStringLiteral("127.0.0.1:%1 is in use").arg(occupant.serverPort()));
    // An address of another machine (TEST-NET-1).
    EXPECT_FALSE(face.Listen(QStringLiteral("192.0.2.1"), 0, &error));
    // The port appears as it was asked for, 0, since none was ever assigned.
    EXPECT_EQ(error, QStringLiteral("192.0.2.1:0: 192.0.2.1 is not an address of this machine"));
}

} // namespace
