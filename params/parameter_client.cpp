#include "params/parameter_client.h"

#include "link/device_link.h"
#include "link/text_log.h"
#include "params/device_parameters.h"

#include <utility>

namespace {

constexpr FrameData NoData{0, 0, 0, 0};

FrameData LowByteData(std::int32_t value)
{
    return {0, 0, 0, static_cast<std::uint8_t>(value & 0xFF)};
}

// Builds the DATA bytes of a set: 5 for a OneIfFieldNonZero entry goes out as 1, and 300 in an
// 8-bit layout as 44.
FrameData SetData(const ParameterEntry &entry, std::int32_t value)
{
    if (entry.command.request == RequestData::OneIfFieldNonZero)
        value = value != 0 ? 1 : 0;
    return entry.command.layout == DataLayout::Bits32 ? ValueToData(value) : LowByteData(value);
}

// The value as the unit's field carries it: a signed byte field reads 200 as -56.
std::int32_t AsFieldHoldsIt(const ParameterEntry &entry, std::int32_t value)
{
    // The record is a throwaway: store narrows the number to the field's type and load widens it
    // again, so no caller's data is touched.
    DeviceParameterRecord scratch;
    entry.field.store(scratch, value);
    return entry.field.load(scratch);
}

// A parameter's value in the reply's data; false for a ZeroOrOne reply above 1.
bool DecodeReply(const ParameterEntry &entry, const FrameData &reply, std::int32_t &value)
{
    // Decided by the layout alone; the reply rule is looked at only for the single byte below.
    if (entry.command.layout == DataLayout::Bits32) {
        value = DataToValue(reply);
        return true;
    }
    const std::uint8_t byte = reply[3];
    switch (entry.command.reply) {
    case ReplyData::ZeroOrOne:
        // The value is set even when the byte is refused, which Set relies on to hand back what
        // was echoed.
        value = byte;
        return byte <= 1;
    case ReplyData::OneIfNonZero:
        value = byte != 0 ? 1 : 0;
        return true;
    default:
        value = byte;
        return true;
    }
}

QString SignedByteText(std::uint8_t byte)
{
    // Two's complement: 5 gives "5", 255 gives "-1".
    return QString::number(static_cast<std::int8_t>(byte));
}

} // namespace

ParameterClient::ParameterClient(ExchangeLine &link)
    : link_(link)
{
}

void ParameterClient::ReportSuccess(const char *label)
{
    link_.StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   OK"));
}

void ParameterClient::ReportFailure(const char *cause, const char *label)
{
    link_.StatusLog().Append(QString::fromLatin1(cause));
    link_.StatusLog().Append(QString::fromLatin1(label) + QStringLiteral("...   FAIL"));
}

// Logs nothing, so a caller can still turn an accepted reply into a failure before reporting.
// `failure` stays null on success.
ParameterReply ParameterClient::Transact(const CommandCodeEntry &command, bool set,
                                         std::uint8_t address, const FrameData &data)
{
    ParameterReply reply;
    reply.exchange = link_.ExecuteCommand(address, RequestCommand(command, set), data);
    reply.ok = reply.exchange.accepted;
    if (reply.ok)
        reply.value = DataToValue(FrameDataOf(reply.exchange.reply));
    else
        reply.failure = CommunicationErrorText;
    return reply;
}

template<typename Reply> void ParameterClient::Report(const Reply &reply, const char *label)
{
    if (reply.ok)
        ReportSuccess(label);
    else
        ReportFailure(reply.failure, label);
}

ParameterReply ParameterClient::RunReported(const CommandCodeEntry &command, bool set,
                                            std::uint8_t address, const FrameData &data,
                                            const char *label)
{
    const ParameterReply reply = Transact(command, set, address, data);
    Report(reply, label);
    return reply;
}

ParameterReply ParameterClient::RunEchoedSet(const CommandCodeEntry &command, bool set,
                                             std::uint8_t address, const FrameData &data,
                                             const char *label)
{
    ParameterReply reply = Transact(command, set, address, data);
    // Runs before Report, so a wrong echo is logged as FAIL and not first as OK;
    // `exchange.accepted` stays true.
    if (reply.ok && FrameDataOf(reply.exchange.reply) != data) {
        reply.ok = false;
        reply.failure = DataFailureText;
    }
    Report(reply, label);
    return reply;
}

ParameterReply ParameterClient::Read(Parameter parameter, std::uint8_t address)
{
    const ParameterEntry &entry = ParameterOf(parameter);
    ParameterReply reply = Transact(entry.command, false, address, NoData);
    std::int32_t value = 0;
    if (reply.ok && !DecodeReply(entry, FrameDataOf(reply.exchange.reply), value)) {
        reply.ok = false;
        reply.failure = DataFailureText;
    }
    // After a refused byte the reply keeps the raw 32-bit number from Transact, so the value
    // counts only when `ok` is true.
    if (reply.ok)
        reply.value = AsFieldHoldsIt(entry, value);
    Report(reply, entry.readLabel);
    return reply;
}

ParameterReply ParameterClient::Set(Parameter parameter, std::uint8_t address, std::int32_t value)
{
    const ParameterEntry &entry = ParameterOf(parameter);
    ParameterReply reply =
        RunEchoedSet(entry.command, true, address, SetData(entry, value), entry.setLabel);
    if (reply.exchange.accepted) {
        std::int32_t echoed = 0;
        DecodeReply(entry, FrameDataOf(reply.exchange.reply), echoed);
        reply.value = AsFieldHoldsIt(entry, echoed);
    }
    if (setsMade_)
        setsMade_->push_back({parameter, value, reply});
    return reply;
}

std::vector<SetMade> *ParameterClient::CollectSets(std::vector<SetMade> *into)
{
    std::swap(setsMade_, into);
    return into;
}

ParameterReply ParameterClient::ReadPosition(std::uint8_t address)
{
    return RunReported(CommandEntry("TPOS"), false, address, NoData, "Reading Position\t");
}

ParameterReply ParameterClient::ResetPosition(std::uint8_t address)
{
    // Any accepted reply confirms the reset; its data mean nothing.
    return RunReported(CommandEntry("ZERO"), false, address, NoData, "Reset position\t");
}

VersionReply ParameterClient::ReadSoftwareVersion(std::uint8_t address)
{
    const ParameterReply reply = Transact(CommandEntry("TVER"), false, address, NoData);
    // The initializers follow ClientReply's member order; the text stays empty unless the exchange
    // was accepted.
    VersionReply version{reply.ok, {}, reply.failure, reply.exchange};
    if (version.ok) {
        const FrameData data = FrameDataOf(reply.exchange.reply);
        version.value = (QStringLiteral("H") + SignedByteText(data[2]) + QStringLiteral("-S") +
                         SignedByteText(data[3]))
                            .toStdString();
    }
    Report(version, "Reading SW version");
    return version;
}

ParameterReply ParameterClient::SetDisplayMode(std::uint8_t address, std::uint8_t mode)
{
    return RunEchoedSet(CommandEntry("RRLA"), true, address, LowByteData(mode),
                        "Setting Display mode");
}
