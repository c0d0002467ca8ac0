#include "service/bus_scan.h"

#include "link/device_link.h"
#include "link/reply_window.h"
#include "params/parameter_client.h"

std::vector<ScanHit> ScanBus(ParameterClient &client, const ScanOptions &options)
{
    DeviceLink &link = client.Link();
    const ReplyWindow brief(link, 1, options.replyBudgetMs);
    std::vector<ScanHit> hits;
    const int total = options.to - options.from + 1;
    for (int address = options.from; address <= options.to; ++address) {
        if (options.cancel && options.cancel->load())
            break;
        const auto frameAddress = static_cast<std::uint8_t>(address);
        const std::size_t replies = link.Statistics.responseMs.size();
        const bool typeRead = client.DeviceTypeCommand(frameAddress, false);
        // A reply under another command or a damaged frame still means someone is there.
        const bool answered = typeRead || link.ReceiveCounter > 0;
        if (answered) {
            ScanHit hit;
            hit.address = frameAddress;
            if (typeRead) {
                hit.deviceType = client.DeviceParameters.Type;
                if (link.Statistics.responseMs.size() > replies)
                    hit.responseMs = link.Statistics.responseMs.back();
            }
            if (client.ReadSoftwareVersion(frameAddress))
                hit.softwareVersion =
                    QString::fromStdString(client.DeviceParameters.SoftwareVersion);
            hits.push_back(hit);
        }
        if (options.progress)
            options.progress(address - options.from + 1, total);
    }
    return hits;
}
