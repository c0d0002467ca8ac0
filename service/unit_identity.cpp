/*
 * Finds out who answers at an address and words what went wrong. ReadUnitIdentity asks for the
 * type and, if wanted, the version, and keeps the first failure. UnitFailureOf sorts a failed
 * exchange into no reply, a damaged one or neither, and AddressAnswered turns an identity into the
 * wording of a refusal.
 */
#include "service/unit_identity.h"

#include "link/exchange_result.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"

UnitFailure UnitFailureOf(const ExchangeResult &exchange, std::uint8_t address, const QString &what)
{
    // Both flags need a request that went out. When sending failed they stay false and the message
    // alone tells the reason.
    const bool sent = exchange.sendStatus == 0;
    const bool wholeFrame = exchange.receiveStatus == 0;
    return {sent && !exchange.accepted && (exchange.NoReply() || wholeFrame),
            sent && exchange.bytesReceived > 0 && !wholeFrame,
            QStringLiteral("address %1: %2").arg(address).arg(ExchangeFailureText(exchange, what)),
            exchange};
}

UnitIdentity ReadUnitIdentity(ParameterClient &client, std::uint8_t address, IdentityParts parts)
{
    UnitIdentity identity;
    // Keeps the first failure: after an unknown type, a failed version read does not replace the
    // message about the type.
    const auto fail = [&identity](const UnitFailure &failure) {
        if (!identity.failed)
            identity.failure = failure;
        identity.failed = true;
    };
    const ParameterReply type = client.Read(Parameter::DeviceType, address);
    if (type) {
        identity.answered = true;
        identity.deviceType = type.value;
        identity.responseMs = type.exchange.responseMs;
        // The exchange itself was good, so the failure is neither a missing nor a damaged reply;
        // `answered` and the reported type stay set.
        if (!DeviceTypeMnemonic(identity.deviceType))
            fail({false, false,
                  QStringLiteral("address %1 reports the unknown device type %2")
                      .arg(address)
                      .arg(identity.deviceType),
                  type.exchange});
    } else {
        // A reply under another command or a damaged frame still means someone is there.
        identity.answered = type.exchange.bytesReceived > 0;
        fail(UnitFailureOf(type.exchange, address, QStringLiteral("the device type")));
    }
    if (parts == IdentityParts::TypeAndVersion && identity.answered) {
        const VersionReply version = client.ReadSoftwareVersion(address);
        if (version)
            identity.softwareVersion = QString::fromStdString(version.value);
        else
            fail(UnitFailureOf(version.exchange, address, QStringLiteral("the software version")));
    }
    return identity;
}

std::optional<QString> AddressAnswered(ParameterClient &client, std::uint8_t address)
{
    const UnitIdentity there = ReadUnitIdentity(client, address, IdentityParts::Type);
    // Goes by `answered`, not by `failed`: a damaged reply or an unknown type still means the
    // address is in use.
    if (!there.answered)
        return std::nullopt;
    return QStringLiteral("%1 at address %2 already")
        .arg(there.failed ? QStringLiteral("something answers") : QStringLiteral("a unit answers"))
        .arg(address);
}
