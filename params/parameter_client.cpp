#include "params/parameter_client.h"

#include "link/device_link.h"
#include "link/text_log.h"

namespace {

FrameData LowByteData(std::int32_t value)
{
    return {0, 0, 0, static_cast<std::uint8_t>(value & 0xFF)};
}

FrameData SetData(const ParameterEntry &entry, const DeviceParameterRecord &record)
{
    std::int32_t value = entry.field.load(record);
    if (entry.command.request == RequestData::OneIfFieldNonZero)
        value = value != 0 ? 1 : 0;
    return entry.command.layout == DataLayout::Bits32 ? ValueToData(value) : LowByteData(value);
}

QString SignedByteText(std::uint8_t byte)
{
    return QString::number(static_cast<std::int8_t>(byte));
}

constexpr FrameData NoData{0, 0, 0, 0};

} // namespace

ParameterClient::ParameterClient(DeviceLink &link)
    : link_(link)
{
}

const ExchangeResult &ParameterClient::Run(const CommandCodeEntry &command, bool set,
                                           std::uint8_t address, const FrameData &data)
{
    lastExchange_ = link_.ExecuteCommand(address, RequestCommand(command, set), data);
    return lastExchange_;
}

bool ParameterClient::ReportSuccess(const char *label)
{
    link_.StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   OK"));
    return true;
}

bool ParameterClient::ReportFailure(const char *cause, const char *label)
{
    link_.StatusLog().Append(QString::fromLatin1(cause));
    link_.StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   FAIL"));
    return false;
}

bool ParameterClient::RunReported(const CommandCodeEntry &command, bool set, std::uint8_t address,
                                  const FrameData &data, const char *label)
{
    if (!Run(command, set, address, data).accepted)
        return ReportFailure(CommunicationErrorText, label);
    return ReportSuccess(label);
}

bool ParameterClient::RunEchoedSet(const CommandCodeEntry &command, bool set, std::uint8_t address,
                                   const FrameData &data, const char *label)
{
    if (!Run(command, set, address, data).accepted)
        return ReportFailure(CommunicationErrorText, label);
    if (FrameDataOf(lastExchange_.reply) != data)
        return ReportFailure(DataFailureText, label);
    return ReportSuccess(label);
}

bool ParameterClient::Exchange(Parameter parameter, std::uint8_t address, bool set)
{
    const ParameterEntry &entry = ParameterOf(parameter);
    if (set) {
        // The field already holds what the operator entered; a failed set leaves it there.
        return RunEchoedSet(entry.command, true, address, SetData(entry, DeviceParameters),
                            entry.setLabel);
    }

    if (!Run(entry.command, false, address, NoData).accepted)
        return ReportFailure(CommunicationErrorText, entry.readLabel);
    const FrameData reply = FrameDataOf(lastExchange_.reply);
    if (entry.command.layout == DataLayout::Bits32) {
        entry.field.store(DeviceParameters, DataToValue(reply));
        return ReportSuccess(entry.readLabel);
    }
    const std::uint8_t byte = reply[3];
    switch (entry.command.reply) {
    case ReplyData::ZeroOrOne:
        if (byte > 1)
            return ReportFailure(DataFailureText, entry.readLabel);
        entry.field.store(DeviceParameters, byte);
        break;
    case ReplyData::OneIfNonZero:
        entry.field.store(DeviceParameters, byte != 0 ? 1 : 0);
        break;
    default:
        entry.field.store(DeviceParameters, byte);
        break;
    }
    return ReportSuccess(entry.readLabel);
}

bool ParameterClient::ReadPosition(std::uint8_t address)
{
    if (!RunReported(CommandEntry("TPOS"), false, address, NoData, "Reading Position\t"))
        return false;
    DeviceParameters.Position = DataToValue(FrameDataOf(lastExchange_.reply));
    return true;
}

void ParameterClient::ResetPosition(std::uint8_t address)
{
    // Any accepted reply confirms the reset; its data mean nothing.
    RunReported(CommandEntry("ZERO"), false, address, NoData, "Reset position\t");
}

bool ParameterClient::ReadSoftwareVersion(std::uint8_t address)
{
    static constexpr const char *label = "Reading SW version";
    if (!Run(CommandEntry("TVER"), false, address, NoData).accepted)
        return ReportFailure(CommunicationErrorText, label);
    const FrameData reply = FrameDataOf(lastExchange_.reply);
    DeviceParameters.SoftwareVersion = (QStringLiteral("H") + SignedByteText(reply[2]) +
                                        QStringLiteral("-S") + SignedByteText(reply[3]))
                                           .toStdString();
    return ReportSuccess(label);
}

bool ParameterClient::DisplayModeCommand(std::uint8_t address, std::uint8_t mode)
{
    // The caller has stored the mode in the record already.
    return RunEchoedSet(CommandEntry("RRLA"), true, address, LowByteData(mode),
                        "Setting Display mode");
}
