#pragma once
#include <QString>
#include <cstdint>

class ParameterClient;

// Reads what the position text depends on besides the type (Unit, Decimals, Mod 360, Res,
// where the record's Type has them) and derives the resolution in micrometres. The record must
// hold the unit's type already. Returns the code of the read that failed ("UNI"), or an empty
// text when every read succeeded.
QString ReadDisplayParameters(ParameterClient &client, std::uint8_t address);
