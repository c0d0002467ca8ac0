/*
 * Sends one set, then a read that runs even after a failed set, because a missing echo does not
 * prove that the unit stored nothing.
 */
#include "service/verified_set.h"

VerifiedSet SetAndVerify(ParameterClient &client, Parameter parameter, std::uint8_t address,
                         std::int32_t value, ReadBack when,
                         std::optional<std::uint8_t> readBackAddress)
{
    VerifiedSet result;
    result.set = client.Set(parameter, address, value);
    if (when == ReadBack::AfterFailure && result.set.ok)
        return result;
    result.readBackAsked = true;
    result.readBack = client.Read(parameter, readBackAddress.value_or(address));
    // A failed set stays unverified even when the value matches.
    result.verified = result.set.ok && result.readBack.ok && result.readBack.value == value;
    return result;
}
