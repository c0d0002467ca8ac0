#include "service/unit_identity.h"

#include "link/exchange_result.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"

UnitFailure UnitFailureOf(const ExchangeResult &exchange, std::uint8_t address, const QString &what)
{
    const bool sent = exchange.sendStatus == 0;
    const bool wholeFrame = exchange.receiveStatus == 0;
    return {sent && !exchange.accepted && (exchange.NoReply() || wholeFrame),
            sent && exchange.bytesReceived > 0 && !wholeFrame,
            QStringLiteral("address %1: %2").arg(address).arg(ExchangeFailureText(exchange, what))};
}

UnitIdentity ReadUnitIdentity(ParameterClient &client, std::uint8_t address, IdentityParts parts)
{
    UnitIdentity identity;
    const auto fail = [&identity](const UnitFailure &failure) {
        if (!identity.failed)
            identity.failure = failure;
        identity.failed = true;
    };
    if (client.DeviceTypeCommand(address, false)) {
        identity.answered = true;
        identity.deviceType = client.DeviceParameters.Type;
        identity.responseMs = client.LastExchange().responseMs;
        if (!DeviceTypeMnemonic(identity.deviceType))
            fail({false, false,
                  QStringLiteral("address %1 reports the unknown device type %2")
                      .arg(address)
                      .arg(identity.deviceType)});
    } else {
        // A reply under another command or a damaged frame still means someone is there.
        identity.answered = client.LastExchange().bytesReceived > 0;
        fail(UnitFailureOf(client.LastExchange(), address, QStringLiteral("the device type")));
    }
    if (parts == IdentityParts::TypeAndVersion && identity.answered) {
        if (client.ReadSoftwareVersion(address))
            identity.softwareVersion =
                QString::fromStdString(client.DeviceParameters.SoftwareVersion);
        else
            fail(UnitFailureOf(client.LastExchange(), address,
                               QStringLiteral("the software version")));
    }
    return identity;
}
