// The gateway's delivery queue against a publisher whose connection the test drives.
#include "gateway/plant/plant_gateway.h"

#include <gtest/gtest.h>

namespace {

class FakePublisher : public MessagePublisher
{
public:
    bool Start(const BrokerSettings &, std::string *) override { return true; }
    int Publish(const OutgoingMessage &message) override
    {
        if (!connected)
            return 0;
        published.push_back(message);
        unacknowledged.push_back(nextId);
        return nextId++;
    }
    bool Subscribe(const std::vector<std::string> &) override { return false; }
    void Unsubscribe(const std::vector<std::string> &) override {}
    std::vector<PublisherEvent> TakeEvents() override { return std::exchange(events, {}); }
    void WaitForEvents(int) override {}
    void Stop() override {}

    void Connect()
    {
        connected = true;
        events.push_back({PublisherEvent::Connected, 0, 0, {}});
    }
    void Lose()
    {
        connected = false;
        events.push_back({PublisherEvent::Disconnected, 0, 250, "connection lost"});
    }
    void AcknowledgeAll()
    {
        for (int id : std::exchange(unacknowledged, {}))
            events.push_back({PublisherEvent::Delivered, id, 0, {}});
    }
    std::vector<QByteArray> PayloadsSince(std::size_t first) const
    {
        std::vector<QByteArray> payloads;
        for (std::size_t i = first; i < published.size(); ++i)
            payloads.push_back(published[i].payload);
        return payloads;
    }

    bool connected = false;
    int nextId = 1;
    std::vector<OutgoingMessage> published;
    std::vector<int> unacknowledged;
    std::vector<PublisherEvent> events;
};

QByteArray Numbered(int n)
{
    return QByteArray::number(n);
}

TEST(DeliveryQueueTest, Qos1OutageKeepsTheNewestAndSendsStateFirstOnReconnect)
{
    FakePublisher publisher;
    QStringList log;
    DeliveryQueue queue(publisher, 1, 5, [&](const QString &line) { log << line; });
    queue.SetState("p/status", "online");
    publisher.Connect();
    queue.Pump();
    queue.Send("p/0/position", Numbered(1));
    queue.Send("p/0/position", Numbered(2));
    publisher.AcknowledgeAll();
    queue.Pump();
    EXPECT_EQ(queue.Stats().delivered, 3);

    publisher.Lose();
    queue.Pump();
    queue.SetState("p/0/info", "first");
    queue.SetState("p/0/info", "second"); // the latest state of a topic replaces the earlier
    for (int n = 3; n <= 10; ++n)
        queue.Send("p/0/position", Numbered(n));
    EXPECT_EQ(queue.Queued(), 5u);
    EXPECT_EQ(queue.Stats().dropped, 3);
    EXPECT_EQ(log.filter(QStringLiteral("queue full")).size(), 1) << "one line per outage";

    const std::size_t before = publisher.published.size();
    publisher.Connect();
    queue.Pump();
    const std::vector<QByteArray> expected{"online", "second", "6", "7", "8", "9", "10"};
    EXPECT_EQ(publisher.PayloadsSince(before), expected);
    EXPECT_TRUE(publisher.published.back().qos == 1 && !publisher.published.back().retain);
    EXPECT_TRUE(publisher.published[before].retain && publisher.published[before + 1].retain);
    EXPECT_TRUE(log.last().contains(QStringLiteral("sending 5 queued messages (3 dropped so far)")))
        << log.last().toStdString();
    publisher.AcknowledgeAll();
    EXPECT_TRUE(queue.Drain(0));
    EXPECT_EQ(queue.Stats().delivered, 10);
    EXPECT_EQ(queue.Stats().connects, 2);
}

TEST(DeliveryQueueTest, Qos1HandsOverNoMoreThanTheWindowUnacknowledged)
{
    FakePublisher publisher;
    DeliveryQueue queue(publisher, 1, 1000, {});
    publisher.Connect();
    queue.Pump();
    const int total = static_cast<int>(DeliveryQueue::Window) + 7;
    for (int n = 0; n < total; ++n)
        queue.Send("p/0/position", Numbered(n));
    EXPECT_EQ(publisher.published.size(), DeliveryQueue::Window);
    EXPECT_EQ(queue.Queued(), 7u);
    EXPECT_FALSE(queue.Drain(0));
    publisher.AcknowledgeAll();
    queue.Pump();
    EXPECT_EQ(publisher.published.size(), static_cast<std::size_t>(total));
    EXPECT_EQ(publisher.published.back().payload, Numbered(total - 1)) << "order kept";
}

TEST(DeliveryQueueTest, Qos0LosesWhatIsMadeOfflineAndKeepsOnlyTheState)
{
    FakePublisher publisher;
    DeliveryQueue queue(publisher, 0, 1000, {});
    queue.SetState("p/status", "online");
    queue.Send("p/0/position", Numbered(1)); // before the first connection
    publisher.Connect();
    queue.Pump();
    queue.Send("p/0/position", Numbered(2));
    publisher.Lose();
    queue.Pump();
    queue.Send("p/0/position", Numbered(3));
    EXPECT_EQ(queue.Queued(), 0u);
    EXPECT_EQ(queue.Stats().dropped, 2);
    publisher.Connect();
    queue.Pump();
    const std::vector<QByteArray> expected{"online", "2", "online"};
    EXPECT_EQ(publisher.PayloadsSince(0), expected);
    EXPECT_EQ(publisher.published[1].qos, 0);
    // A QoS 0 message unwritten when the connection died is not waited for; the states are
    // QoS 1, the client's to deliver.
    EXPECT_EQ(queue.InFlight(), 2u);
}

} // namespace
