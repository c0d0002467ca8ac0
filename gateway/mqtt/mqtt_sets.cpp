#include "gateway/mqtt/mqtt_sets.h"

#include "gateway/mqtt/delivery.h"
#include "gateway/mqtt/topics.h"
#include "gateway/mqtt/unit_set.h"
#include "gateway/plant/plant_bus.h"
#include "service/device_connection.h"

MqttSets::MqttSets(MessagePublisher &publisher, DeliveryQueue &queue, PlantBus &bus, bool allowSet,
                   GatewayLog log, Enqueue enqueue)
    : publisher_(publisher)
    , queue_(queue)
    , bus_(bus)
    , allowSet_(allowSet)
    , log_(std::move(log))
    , enqueue_(std::move(enqueue))
{
    QObject::connect(&bus, &PlantBus::messageIn, &bus,
                     [this](const OutgoingMessage &message) { Handle(message); });
}

void MqttSets::Log(const QString &line) const
{
    if (log_)
        log_(line);
}

void MqttSets::DeclareLines(const std::vector<LineSetup> &lines)
{
    lines_ = lines;
}

void MqttSets::Subscribe()
{
    std::vector<std::string> topics;
    for (const LineSetup &line : lines_)
        for (std::uint8_t address : line.options.addresses)
            topics.push_back(TopicOf(line.options.prefix, address, UnitTopic::Set));
    const long long connects = queue_.Stats().connects;
    if (!queue_.Connected() || (topics == topics_ && connects == subscribedAt_))
        return;
    if (connects == subscribedAt_)
        publisher_.Unsubscribe(topics_);
    if (!publisher_.Subscribe(topics))
        return;
    topics_ = std::move(topics);
    subscribedAt_ = connects;
}

void MqttSets::Handle(const OutgoingMessage &message)
{
    const QString topicText = QString::fromStdString(message.topic);
    // A command is not a state: one a broker kept would be run again on every reconnection.
    if (message.retain) {
        Log(QStringLiteral("a retained message on %1 is not run: a set is sent without the "
                           "retain flag (an empty retained message clears it)")
                .arg(topicText));
        return;
    }
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        const GatewayOptions &options = lines_[index].options;
        const auto address = AddressOfTopic(message.topic, options.prefix, UnitTopic::Set);
        if (address && std::find(options.addresses.begin(), options.addresses.end(), *address) !=
                           options.addresses.end())
            return Run(static_cast<int>(index), *address, message);
    }
}

void MqttSets::Run(int index, std::uint8_t address, const OutgoingMessage &message)
{
    const std::string resultTopic =
        TopicOf(lines_[index].options.prefix, address, UnitTopic::SetResult);
    const QString topicText = QString::fromStdString(message.topic);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!allowSet_) {
        Log(QStringLiteral("a set on %1 is not run: sets are off (--allow-set)").arg(topicText));
        return queue_.Send(resultTopic, RefusedSetResult(address, SetsOffText(), now));
    }
    QString why;
    const std::optional<UnitSetRequest> request = ParseUnitSetRequest(message.payload, &why);
    if (!request) {
        Log(QStringLiteral("a set on %1 is refused: %2").arg(topicText, why));
        return queue_.Send(resultTopic, RefusedSetResult(address, why, now));
    }
    Log(QStringLiteral("a set on %1: %2").arg(topicText, QString::fromUtf8(message.payload)));
    // Values only on the line's thread; what came of it is worded and recorded here.
    const QString line = LineLabel(lines_[index]);
    enqueue_(
        index,
        {address,
         [address, request = *request](DeviceConnection &connection, GatewayPoller &) -> std::any {
             return RunUnitSet(connection.Parameters, address, request,
                               QDateTime::currentDateTimeUtc());
         },
         [this, line, resultTopic, topicText](const std::any &result) {
             Ran(line, std::any_cast<const UnitSetResult &>(result), resultTopic, topicText);
         }});
}

void MqttSets::Ran(const QString &line, const UnitSetResult &ran, const std::string &resultTopic,
                   const QString &topicText)
{
    const QByteArray result = UnitSetResultJson(ran);
    Log(QStringLiteral("the set on %1 ran: %2").arg(topicText, QString::fromUtf8(result)));
    queue_.Send(resultTopic, result);
    emit bus_.unitSetDone(
        {line, ran.address, ran, QStringLiteral("set over MQTT on %1").arg(topicText)});
}
