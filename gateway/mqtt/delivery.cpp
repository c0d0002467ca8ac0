#include "gateway/mqtt/delivery.h"

#include <algorithm>
#include <chrono>

DeliveryQueue::DeliveryQueue(MessagePublisher &publisher, int qos, std::size_t limit,
                             GatewayLog log)
    : publisher_(publisher)
    , qos_(qos)
    , limit_(std::max<std::size_t>(limit, 1))
    , log_(std::move(log))
{
}

void DeliveryQueue::SetState(const std::string &topic, const QByteArray &payload)
{
    OutgoingMessage message{topic, payload, 1, true};
    const auto same = std::find_if(states_.begin(), states_.end(),
                                   [&](const OutgoingMessage &m) { return m.topic == topic; });
    if (same != states_.end())
        *same = message;
    else
        states_.push_back(message);
    if (connected_)
        Hand(message); // when refused, the next connection sends it
}

void DeliveryQueue::Send(const std::string &topic, const QByteArray &payload)
{
    OutgoingMessage message{topic, payload, qos_, false};
    if (qos_ == 0) {
        if (!connected_ || !Hand(message))
            ++stats_.dropped;
        return;
    }
    queue_.push_back(std::move(message));
    if (queue_.size() > limit_) {
        queue_.pop_front();
        if (stats_.dropped++ == droppedAtLastReport_ && log_)
            log_(QStringLiteral("queue full (%1 messages): dropping the oldest").arg(limit_));
    }
    Pump();
}

bool DeliveryQueue::Hand(const OutgoingMessage &message)
{
    const int id = publisher_.Publish(message);
    if (id == 0)
        return false;
    inFlight_[id] = message.qos;
    ++stats_.sent;
    return true;
}

void DeliveryQueue::SendStates()
{
    for (const OutgoingMessage &state : states_)
        Hand(state);
}

void DeliveryQueue::Pump()
{
    for (const PublisherEvent &event : publisher_.TakeEvents()) {
        switch (event.kind) {
        case PublisherEvent::Connected: {
            connected_ = true;
            ++stats_.connects;
            QString line = QStringLiteral("connected to the broker");
            if (!queue_.empty())
                line += QStringLiteral(", sending %1 queued messages").arg(queue_.size());
            if (stats_.dropped > droppedAtLastReport_)
                line += QStringLiteral(" (%1 dropped so far)").arg(stats_.dropped);
            droppedAtLastReport_ = stats_.dropped;
            if (log_)
                log_(line);
            SendStates();
            break;
        }
        case PublisherEvent::Disconnected:
            connected_ = false;
            // A QoS 0 message not yet written is gone with the connection; QoS 1 ones are
            // the client's to send again.
            std::erase_if(inFlight_, [](const auto &entry) { return entry.second == 0; });
            if (log_)
                log_(QStringLiteral("lost the broker (%1); %2")
                         .arg(QString::fromStdString(event.text),
                              qos_ > 0 ? QStringLiteral("queuing up to %1 messages").arg(limit_)
                                       : QStringLiteral("messages are lost until it is back")));
            break;
        case PublisherEvent::ConnectFailed:
            if (log_)
                log_(QStringLiteral("broker: %1; next try in %2 s")
                         .arg(QString::fromStdString(event.text))
                         .arg(event.retryMs / 1000.0));
            break;
        case PublisherEvent::Refused: // the end of the run: its caller says why
            refusal_ = QString::fromStdString(event.text);
            break;
        case PublisherEvent::Received:
            received_.push_back({event.text, event.payload, 0, event.retained});
            break;
        case PublisherEvent::Delivered:
            if (inFlight_.erase(event.messageId) > 0)
                ++stats_.delivered;
            break;
        }
    }
    while (connected_ && !queue_.empty() && inFlight_.size() < Window) {
        if (!Hand(queue_.front()))
            break;
        queue_.pop_front();
    }
}

bool DeliveryQueue::Drain(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (queue_.empty() && inFlight_.empty())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        publisher_.WaitForEvents(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}
