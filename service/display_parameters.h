#pragma once
#include "link/exchange_result.h"
#include "position/unit_display.h"

#include <QString>
#include <cstdint>
#include <optional>

class ParameterClient;
struct UnitFailure;

// What the reads of a unit's display parameters gave: the display, or the read that failed.
struct DisplayReading
{
    std::optional<UnitDisplay> display;
    QString failedCode;      // the code of the read that failed ("UNI")
    ExchangeResult exchange; // that read's exchange
};

// Reads what the position text depends on besides the type (Unit, Decimals, Mod 360, Res,
// where `known.type` has them) into a copy of `known` and derives the resolution in
// micrometres; what the type lacks keeps its value from `known`.
DisplayReading ReadDisplayParameters(ParameterClient &client, std::uint8_t address,
                                     const UnitDisplay &known);

// The display parameters of a unit of `type`, the failure worded for the unit at `address`.
std::optional<UnitDisplay> ReadDisplayOfType(ParameterClient &client, std::uint8_t address,
                                             int type, UnitFailure *failure);
// The device type (through the one identity read), then the display parameters of that type.
std::optional<UnitDisplay> ReadUnitDisplay(ParameterClient &client, std::uint8_t address,
                                           UnitFailure *failure);
