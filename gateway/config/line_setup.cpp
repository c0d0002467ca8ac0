// The lines of a setup: their ports, addresses and polling, checked line by line.
#include "gateway/config/line_setup.h"

#include "gateway/mqtt/topics.h"

#include "gateway/config/reference_profiles.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

std::vector<std::uint8_t> Addresses(OptionReader &reader)
{
    std::vector<std::uint8_t> addresses;
    const QString text = reader.Text("addresses");
    if (text.isEmpty()) {
        reader.Fail("addresses", QStringLiteral("which units to poll, e.g. 0,5,17"));
        return addresses;
    }
    for (const QString &part :
         text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int address = part.toInt(&ok);
        if (!ok || address < 0 || address > 31) {
            reader.Fail("addresses", QStringLiteral("addresses are 0 to 31, not '%1'").arg(part));
            return {};
        }
        const auto value = static_cast<std::uint8_t>(address);
        if (std::find(addresses.begin(), addresses.end(), value) == addresses.end())
            addresses.push_back(value);
    }
    return addresses;
}

// The options of one line, from its reader, over the gateway's defaults.
GatewayOptions LineOptions(OptionReader &reader, const GatewayOptions &defaults)
{
    GatewayOptions options = defaults;
    options.addresses = Addresses(reader);
    options.everyMs = reader.Number("every", 0, 3600000, options.everyMs, " ms");
    options.refreshS = reader.Number("refresh", 0, 86400, options.refreshS, " s");
    if (reader.Find("on-change"))
        options.onChangeCounts = reader.Number("on-change", 0, 2147483647, 0, " counts");
    options.heartbeatS = reader.Number("heartbeat", 1, 86400, options.heartbeatS, " s");
    if (reader.Has("heartbeat") && options.onChangeCounts < 0)
        reader.Fail("heartbeat", QStringLiteral("a heartbeat goes with --on-change"));
    ReadReferenceOption(reader, options);
    return options;
}

} // namespace

void ReadLines(OptionReader &reader, const GivenOptions &given, const std::vector<GivenLine> &lines,
               GatewaySetup &setup)
{
    const GatewayOptions &defaults = setup.options;
    if (lines.empty()) {
        LineSetup line;
        line.port = reader.Text("port").toStdString();
        if (line.port.empty())
            reader.Fail("port", QStringLiteral("which serial port, e.g. /dev/ttyUSB0 (or "
                                               "--line NAME=PORT@ADDRESSES for each line)"));
        line.options = LineOptions(reader, defaults);
        setup.lines.push_back(std::move(line));
        return;
    }
    for (const char *single : {"port", "addresses"}) {
        if (reader.Has(single))
            reader.Fail(single, QStringLiteral("named lines take their own; give --port with "
                                               "--addresses for one line, or --line for each"));
    }
    for (const GivenLine &given_line : lines) {
        // The line's own options over the gateway's.
        GivenOptions merged;
        for (const auto &[name, option] : given) {
            if (IsLineOption(QString::fromStdString(name)) && name != "port" && name != "addresses")
                merged[name] = option;
        }
        for (const auto &[name, option] : given_line.options)
            merged[name] = option;
        OptionReader lineReader(merged);
        LineSetup line;
        line.name = given_line.name.toStdString();
        line.port = lineReader.Text("port").toStdString();
        if (line.port.empty())
            lineReader.Fail("port", QStringLiteral("%1 needs a port").arg(given_line.origin));
        line.options = LineOptions(lineReader, defaults);
        line.options.prefix = LinePrefix(defaults.prefix, line.name);
        for (const LineSetup &other : setup.lines) {
            if (other.name == line.name)
                lineReader.Fail("port",
                                QStringLiteral("a second line named %1").arg(given_line.name));
            else if (other.port == line.port)
                lineReader.Fail("port", QStringLiteral("%1 is line %2's port already: one line, "
                                                       "one master")
                                            .arg(QString::fromStdString(line.port),
                                                 QString::fromStdString(other.name)));
        }
        if (lineReader.Failed())
            return reader.Fail("line", lineReader.Error());
        setup.lines.push_back(std::move(line));
    }
}
