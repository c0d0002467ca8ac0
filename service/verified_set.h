#pragma once
#include "params/parameter_client.h"

#include <cstdint>
#include <optional>

// One set of a parameter and what the unit holds afterwards: the one way every front end sets a
// value and knows whether it took (px550ctl set and apply, profiles, the gateway).
struct VerifiedSet
{
    ParameterReply set;                       // the set and the unit's echo
    bool readBackAsked = false;               // the parameter was read again after the set
    ParameterReply readBack;                  // that read, when asked
    bool verified = false;                    // read back, and equal to the value sent
    std::optional<std::int32_t> Holds() const // what the unit holds, when the read-back says it
    {
        return readBackAsked && readBack.ok ? std::optional<std::int32_t>(readBack.value)
                                            : std::nullopt;
    }
};

enum class ReadBack {
    Always,       // verify every set
    AfterFailure, // only tell what the unit holds when the set failed
};

// Sets `value` at `address`, then reads the parameter back (from `readBackAddress` when the set
// moves the unit, as a new bus address does) as `when` says.
VerifiedSet SetAndVerify(ParameterClient &client, Parameter parameter, std::uint8_t address,
                         std::int32_t value, ReadBack when = ReadBack::Always,
                         std::optional<std::uint8_t> readBackAddress = std::nullopt);
