// Whether two line setups poll and publish alike: what a reload keeps running.
#include "gateway/config/options.h"

#include "gateway/config/reference_profiles.h"

bool SameLineSetup(const LineSetup &a, const LineSetup &b)
{
    const GatewayOptions &x = a.options;
    const GatewayOptions &y = b.options;
    return a.name == b.name && a.port == b.port && x.addresses == y.addresses &&
           x.everyMs == y.everyMs && x.refreshS == y.refreshS &&
           x.onChangeCounts == y.onChangeCounts && x.heartbeatS == y.heartbeatS &&
           x.prefix == y.prefix && x.discoveryPrefix == y.discoveryPrefix && x.qos == y.qos &&
           SameReference(x, y);
}

QString LineLabel(const LineSetup &line)
{
    return QString::fromStdString(line.name.empty() ? line.port : line.name);
}
