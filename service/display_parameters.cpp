#include "service/display_parameters.h"

#include "params/code_tables.h"
#include "params/parameter_catalogue.h"
#include "params/parameter_client.h"
#include "service/unit_identity.h"

namespace {

constexpr Parameter DisplayParameters[] = {Parameter::Unit, Parameter::Decimals,
                                           Parameter::Modulo360, Parameter::Resolution};

std::int32_t &FieldOf(UnitDisplay &display, Parameter parameter)
{
    switch (parameter) {
    case Parameter::Unit:
        return display.unit;
    case Parameter::Decimals:
        return display.decimals;
    case Parameter::Modulo360:
        return display.modulo360;
    default:
        return display.resolution;
    }
}

} // namespace

DisplayReading ReadDisplayParameters(ParameterClient &client, std::uint8_t address,
                                     const UnitDisplay &known)
{
    DisplayReading reading;
    UnitDisplay display = known;
    for (Parameter parameter : DisplayParameters) {
        if (!DeviceTypeHas(display.type, parameter))
            continue;
        const ParameterReply reply = client.Read(parameter, address);
        if (!reply) {
            const std::string_view code = ParameterOf(parameter).command.code;
            reading.failedCode =
                QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
            reading.exchange = reply.exchange;
            return reading;
        }
        FieldOf(display, parameter) = reply.value;
    }
    if (const ResolutionEntry *entry = ResolutionEntryFor(display.type, display.resolution))
        display.resolutionUm = entry->micrometres;
    reading.display = display;
    return reading;
}

std::optional<UnitDisplay> ReadUnitDisplay(ParameterClient &client, std::uint8_t address,
                                           UnitFailure *failure)
{
    const UnitIdentity identity = ReadUnitIdentity(client, address, IdentityParts::Type);
    if (identity.failed) {
        if (failure)
            *failure = identity.failure;
        return std::nullopt;
    }
    return ReadDisplayOfType(client, address, identity.deviceType, failure);
}

std::optional<UnitDisplay> ReadDisplayOfType(ParameterClient &client, std::uint8_t address,
                                             int type, UnitFailure *failure)
{
    UnitDisplay known;
    known.type = type;
    const DisplayReading reading = ReadDisplayParameters(client, address, known);
    // `failure` may be null; it is written only when no display came back.
    if (!reading.display && failure)
        *failure = UnitFailureOf(reading.exchange, address, reading.failedCode);
    return reading.display;
}
