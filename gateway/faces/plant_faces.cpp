#include "gateway/faces/plant_faces.h"

#include "gateway/faces/http_face.h"
#include "gateway/faces/modbus_face.h"
#include "gateway/plant/plant_bus.h"

#include <QDateTime>
#include <algorithm>

namespace {

// Said once at the start: a face reachable from the network serves whoever reaches it.
QString ReachText(const char *what, const Listener &listener, quint16 port)
{
    const QString where = QStringLiteral("%1:%2").arg(listener.host).arg(port);
    if (listener.address.isLoopback())
        return QStringLiteral("%1 on %2 (this machine only)").arg(QLatin1String(what), where);
    return QStringLiteral("WARNING: %1 on %2 is reachable from the network: anyone who reaches it "
                          "reads it (nothing there is writable); bind it to 127.0.0.1 or "
                          "firewall it")
        .arg(QLatin1String(what), where);
}

} // namespace

PlantFaces::PlantFaces(PlantBus &bus, std::function<BrokerSnapshot()> broker, GatewayLog log)
    : broker_(std::move(broker))
    , log_(std::move(log))
{
    QObject::connect(&bus, &PlantBus::read, &bus, [this](const UnitReading &r) { Reading(r); });
    QObject::connect(&bus, &PlantBus::lineChanged, &bus,
                     [this](const LineReport &report) { Report(report); });
    QObject::connect(&bus, &PlantBus::held, &bus,
                     [this](int line, bool held, const QString &) { metrics_.Lent(line, held); });
    QObject::connect(&bus, &PlantBus::roundDone, &bus, [this](int line) { metrics_.Round(line); });
    QObject::connect(&bus, &PlantBus::positionSent, &bus,
                     [this](int line) { metrics_.PositionSent(line); });
    QObject::connect(&bus, &PlantBus::errorSent, &bus,
                     [this](int line) { metrics_.ErrorSent(line); });
}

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
    if (setup.modbus.on) {
        modbus_ = std::make_unique<ModbusFace>();
        QString why;
        if (!modbus_->Listen(setup.modbus.host, setup.modbus.port, &why)) {
            if (error)
                *error = QStringLiteral("--modbus: %1").arg(why);
            return false;
        }
        Log(ReachText("Modbus TCP (input registers, unit 1 for the first line)", setup.modbus,
                      modbus_->Port()));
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
    // A unit identifier whose line changed in a reload starts afresh; an unchanged line keeps
    // its registers.
    for (std::size_t index = 0; index < std::max(lines.size(), declared_); ++index) {
        if (index < lines.size() && index < declaredLines_.size() &&
            SameLineSetup(lines[index], declaredLines_[index]))
            continue;
        if (modbus_)
            modbus_->Forget(static_cast<int>(index));
    }
    if (modbus_)
        modbus_->SetLineCount(static_cast<int>(lines.size()));
    declaredLines_ = lines;
    declared_ = lines.size();
}

void PlantFaces::Reading(const UnitReading &reading)
{
    metrics_.Reading(reading);
    if (modbus_)
        modbus_->Update(reading);
}

void PlantFaces::Report(const LineReport &report)
{
    metrics_.Line(report);
    if (report.state != LineReport::Open && modbus_)
        modbus_->LineDown(report.line);
}
