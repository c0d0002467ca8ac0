/*
 * Reads, through the parameter client, the values that decide how a unit's position is shown, and
 * hands back a complete display or the failure. ReadUnitDisplay gets the device type first and
 * passes it to ReadDisplayOfType, which starts from a default display of that type and leaves the
 * row reads to ReadDisplayParameters. The type has to come first because it decides which rows are
 * asked for; the first failed read ends the sequence.
 */
#include "service/display_parameters.h"

#include "params/code_tables.h"
#include "params/parameter_client.h"
#include "params/row_rules.h"
#include "service/unit_identity.h"

namespace {

constexpr ParameterRowId DisplayRows[] = {ParameterRowId::Unit, ParameterRowId::Decimals,
                                          ParameterRowId::Mod360, ParameterRowId::Res};

std::int32_t &FieldOf(UnitDisplay &display, ParameterRowId row)
{
    switch (row) {
    case ParameterRowId::Unit:
        return display.unit;
    case ParameterRowId::Decimals:
        return display.decimals;
    case ParameterRowId::Mod360:
        return display.modulo360;
    // Res lands here. A row added to DisplayRows needs a case of its own, or its value would
    // overwrite the resolution.
    default:
        return display.resolution;
    }
}

} // namespace

DisplayReading ReadDisplayParameters(ParameterClient &client, std::uint8_t address,
                                     const UnitDisplay &known)
{
    DisplayReading reading;
    // Work on a copy: `reading.display` is set after the last read, so a failure does not hand out
    // a half-read display.
    UnitDisplay display = known;
    for (ParameterRowId row : DisplayRows) {
        if (!RowShownForType(row, display.type))
            continue;
        const Parameter parameter = RuleOf(row).parameter;
        const ParameterReply reply = client.Read(parameter, address);
        if (!reply) {
            const std::string_view code = ParameterOf(parameter).command.code;
            reading.failedCode =
                QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
            reading.exchange = reply.exchange;
            return reading;
        }
        FieldOf(display, row) = reply.value;
    }
    // With no table entry for this type and resolution, `resolutionUm` stays as it was in `known`.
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
