/*
 * Polls the units of one connection in turn and passes what they answer, or why they stopped
 * answering, to the delivery queue. Round() picks the units that are due; Poll() reads a unit's
 * information when it is not known yet, then its position, and leaves through Failed() at the
 * first read that goes wrong. All units share one client and one link, so results and failure
 * details must be taken before the next request.
 */
#include "service/gateway_poller.h"

#include "link/reply_window.h"
#include "position/device_connection.h"
#include "service/display_parameters.h"
#include "service/gateway_payloads.h"

#include <algorithm>
#include <optional>

namespace {

// What went wrong in the link's last transaction, in words for the error topic.
QString FailureText(const DeviceLink &link, const QString &what)
{
    // The order matters: a failed send leaves no reply to judge, and a clean receive status can
    // only mean that the reply did not match the request. An empty reply is tested before the
    // length bit, so silence is not reported as "0 of 14 bytes".
    if (link.LastSendStatus != 0)
        return QStringLiteral("cannot write the %1 request to the port").arg(what);
    if (link.LastReceiveStatus == 0)
        return QStringLiteral("the reply to %1 came from another address or for another command")
            .arg(what);
    if (link.ReceiveCounter == 0)
        return QStringLiteral("no reply to %1").arg(what);
    if (link.LastReceiveStatus & LinkBit::FrameLengthError)
        return QStringLiteral("incomplete reply to %1 (%2 of 14 bytes)")
            .arg(what)
            .arg(link.ReceiveCounter);
    if (link.LastReceiveStatus & LinkBit::ChecksumError)
        return QStringLiteral("reply to %1 with a wrong checksum").arg(what);
    return QStringLiteral("malformed reply to %1").arg(what);
}

} // namespace

// Connection, queue and options are held by reference and must outlive the poller.
GatewayPoller::GatewayPoller(DeviceConnection &connection, DeliveryQueue &queue,
                             const GatewayOptions &options)
    : connection_(connection)
    , queue_(queue)
    , options_(options)
{
    for (std::uint8_t address : options.addresses)
        units_.push_back({address, false, {}, false, {}, {}});
}

bool GatewayPoller::Round()
{
    bool polled = false;
    for (Unit &unit : units_) {
        if (Stopped())
            break;
        // Failing units are skipped until their retry time, so a round may poll nobody; the false
        // result then tells the caller to wait for EarliestRetry().
        if (unit.failing && Clock::now() < unit.nextTry)
            continue;
        Poll(unit);
        polled = true;
        queue_.Pump();
    }
    ++rounds_;
    TrimConnectionMemory();
    return polled;
}

GatewayPoller::Clock::time_point GatewayPoller::EarliestRetry() const
{
    // A unit that has not failed still holds the clock's epoch, so the result is of use only while
    // all units are failing. Without units it is the largest time point.
    Clock::time_point earliest = Clock::time_point::max();
    for (const Unit &unit : units_)
        earliest = std::min(earliest, unit.nextTry);
    return earliest;
}

std::string GatewayPoller::Topic(std::uint8_t address, const char *leaf) const
{
    return options_.prefix + '/' + std::to_string(address) + '/' + leaf;
}

void GatewayPoller::Log(const QString &line) const
{
    if (options_.log)
        options_.log(line);
}

void GatewayPoller::Poll(Unit &unit)
{
    ParameterClient &client = connection_.Parameters;
    DeviceLink &link = connection_.Link;
    // A failing unit gets one short question: a silent unit must not hold up the others.
    std::optional<ReplyWindow> probe;
    // Failed() clears `known` as it sets `failing`, so a probing poll goes through the branch
    // below and reaches Restore() once the unit has answered for its type.
    if (unit.failing)
        probe.emplace(link, 1, options_.probeBudgetMs);
    const std::uint8_t address = unit.address;
    if (!unit.known) {
        if (!client.DeviceTypeCommand(address, false))
            return Failed(unit, QStringLiteral("the device type"));
        if (probe)
            probe->Restore();
        if (const QString failed = ReadDisplayParameters(client, address); !failed.isEmpty())
            return Failed(unit, failed);
        if (!client.ReadSoftwareVersion(address))
            return Failed(unit, QStringLiteral("the software version"));
        // Keep a copy: the client's record is shared, and the next unit's reads write into it.
        unit.record = client.DeviceParameters;
        unit.known = true;
        queue_.SetState(Topic(address, "info"),
                        InfoJson(QDateTime::currentDateTimeUtc(), address, unit.record));
    }
    if (!client.ReadPosition(address))
        return Failed(unit, QStringLiteral("TPOS"));
    const QDateTime receivedAt = QDateTime::currentDateTimeUtc();
    const double count = client.DeviceParameters.Position;
    queue_.Send(Topic(address, "position"), PositionJson(receivedAt, address, unit.record, count));
    ++positions_;
    // A position has to arrive before the failure is over; answering for the type alone is not
    // enough.
    if (unit.failing) {
        unit.failing = false;
        unit.error.clear();
        Log(QStringLiteral("address %1 answers again").arg(address));
    }
}

void GatewayPoller::Failed(Unit &unit, const QString &what)
{
    // Word the failure first, while the link still holds the status of the transaction that went
    // wrong.
    const QString error = FailureText(connection_.Link, what);
    unit.known = false; // it may come back as another unit, or set up anew
    unit.nextTry = Clock::now() + std::chrono::milliseconds(options_.retryMs);
    // One message when it stops answering; the retries that fail too say nothing new.
    if (!unit.failing) {
        queue_.Send(Topic(unit.address, "error"),
                    ErrorJson(QDateTime::currentDateTimeUtc(), unit.address, error));
        ++errors_;
        Log(QStringLiteral("address %1: %2; asking again every %3 ms")
                .arg(unit.address)
                .arg(error)
                .arg(options_.retryMs));
    }
    unit.failing = true;
    unit.error = error;
}

// A gateway runs for months: the logs and the response times a window keeps for its operator
// must not grow without end here.
void GatewayPoller::TrimConnectionMemory()
{
    constexpr int MaxLines = 1000;
    if (connection_.StatusLog.Lines().size() > MaxLines)
        connection_.StatusLog.Clear();
    if (connection_.MessageTrace.Lines().size() > MaxLines)
        connection_.MessageTrace.Clear();
    std::vector<int> &times = connection_.Link.Statistics.responseMs;
    // Drops the older half, so 100001 times become 50001 and the costly move to the front stays
    // rare.
    if (times.size() > 100000)
        times.erase(times.begin(), times.begin() + times.size() / 2);
}
