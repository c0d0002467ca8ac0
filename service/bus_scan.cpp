#include "service/bus_scan.h"

#include "link/reply_window.h"
#include "params/parameter_client.h"
#include "service/unit_identity.h"

#include <algorithm>

std::vector<ScanHit> ScanBus(ParameterClient &client, const ScanOptions &options)
{
    const ReplyWindow brief(client.Link(), 1, options.replyBudgetMs);
    std::vector<ScanHit> hits;
    const int total = options.to - options.from + 1;
    for (int address = options.from; address <= options.to; ++address) {
        if (options.cancel && options.cancel->load())
            break;
        const auto frameAddress = static_cast<std::uint8_t>(address);
        const UnitIdentity identity =
            ReadUnitIdentity(client, frameAddress, IdentityParts::TypeAndVersion);
        if (identity.answered) {
            ScanHit hit;
            hit.address = frameAddress;
            hit.deviceType = identity.deviceType;
            hit.responseMs = std::max(identity.responseMs, 0);
            hit.softwareVersion = identity.softwareVersion;
            hits.push_back(hit);
        }
        if (options.progress)
            options.progress(address - options.from + 1, total);
    }
    return hits;
}
