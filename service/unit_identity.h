#pragma once
#include "link/exchange_result.h"

#include <QString>
#include <cstdint>
#include <optional>

class ParameterClient;

// Why a job on the unit stopped early.
struct UnitFailure
{
    // No valid reply from the unit asked: silence, or only whole frames from another address or
    // for another command (as from an absent unit).
    bool noReply = false;
    bool damaged = false; // bytes came back that formed no valid frame (cut, checksum, malformed)
    QString message;
    ExchangeResult exchange; // the exchange it ended with
};

// The failure of an operation on the unit at `address` about `what`, from the exchange it ended
// with: "address 6: no reply to the device type".
UnitFailure UnitFailureOf(const ExchangeResult &exchange, std::uint8_t address,
                          const QString &what);

// What a unit says it is.
struct UnitIdentity
{
    bool answered = false;   // something came back to the type read, if only a damaged frame
    int deviceType = -1;     // as the unit reported it; -1 when the type read failed
    int responseMs = -1;     // request written -> reply complete, of the type read
    QString softwareVersion; // empty unless it was asked and read
    bool failed = false;     // the type read failed, the type is unknown, or the version read
    UnitFailure failure;     // the first of these
};

enum class IdentityParts { Type, TypeAndVersion };

// Reads the device type (TDEV) of the unit at `address` and, when asked, its software version
// (TVER). The version is asked whenever the unit answered the type read, even with a damaged
// frame or an unknown type: something is there, and its version may say what.
UnitIdentity ReadUnitIdentity(ParameterClient &client, std::uint8_t address, IdentityParts parts);

// Whether something answers at `address`, worded for a refusal ("a unit answers at address 9
// already"); none when nothing does. A unit that answers late or garbled counts as there: a
// second unit must never be given its address.
std::optional<QString> AddressAnswered(ParameterClient &client, std::uint8_t address);
