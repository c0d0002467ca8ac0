#include "gateway/plant_faces.h"

#include "gateway/http_face.h"

#include <QDateTime>

namespace {

// Said once at the start: a face reachable from the network serves whoever reaches it.
QString ReachText(const char *what, const Listener &listener, quint16 port)
{
    const QString where = QStringLiteral("%1:%2").arg(listener.host).arg(port);
    if (IsLoopbackHost(listener.host))
        return QStringLiteral("%1 on %2 (this machine only)").arg(QLatin1String(what), where);
    return QStringLiteral("WARNING: %1 on %2 is reachable from the network: anyone who reaches it "
                          "reads it (nothing there is writable); bind it to 127.0.0.1 or "
                          "firewall it")
        .arg(QLatin1String(what), where);
}

} // namespace

PlantFaces::PlantFaces(std::function<BrokerSnapshot()> broker, GatewayLog log)
    : broker_(std::move(broker))
    , log_(std::move(log))
{
}

// Defined here, where HttpFace and ModbusFace are complete types: the header only forward-declares
// them, and unique_ptr needs the full type to delete.
PlantFaces::~PlantFaces() = default;

void PlantFaces::Log(const QString &line) const
{
    if (log_)
        log_(line);
}

bool PlantFaces::Listen(const GatewaySetup &setup, QString *error)
{
    if (setup.http.on) {
        http_ = std::make_unique<HttpFace>(
            [this] { return metrics_.HealthSummary(broker_(), QDateTime::currentDateTimeUtc()); },
            [this] { return metrics_.Exposition(broker_(), QDateTime::currentDateTimeUtc()); });
        QString why;
        if (!http_->Listen(setup.http.host, setup.http.port, &why)) {
            if (error)
                *error = QStringLiteral("--http: %1").arg(why);
            return false;
        }
        Log(ReachText("health and metrics (GET /healthz, /metrics)", setup.http, http_->Port()));
    }
    return true;
}

void PlantFaces::DeclareLines(const std::vector<LineSetup> &lines)
{
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const LineSetup &line = lines[index];
        metrics_.SetLine(static_cast<int>(index), QString::fromStdString(line.name),
                         QString::fromStdString(line.port), line.options.addresses);
    }
    for (std::size_t index = lines.size(); index < declared_; ++index)
        metrics_.RemoveLine(static_cast<int>(index));
    declared_ = lines.size();
}

void PlantFaces::Reading(const UnitReading &reading)
{
    metrics_.Reading(reading);
}

void PlantFaces::Report(const LineReport &report)
{
    metrics_.Line(report);
}
