#pragma once
#include "params/parameter_row_id.h"
#include "params/parameter_table.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

// Parameters by their three-letter code ("PPR", "DIR", "360"; any case) and their values as
// a person writes them: numbers, or the texts of the window's lists ("Up", "Gray", "ON",
// "13-25"), or a list entry's code.

struct ParameterInfo
{
    Parameter parameter;
    std::string code;                  // "PPR"
    std::optional<ParameterRowId> row; // none for the address
};

// The parameter of a code; none for an unknown code.
std::optional<ParameterInfo> ParameterOfCode(const QString &code);
// Every parameter code, in the parameter table's order.
std::vector<std::string> ParameterCodes();

// The parameters a unit of `deviceType` has, as a profile holds them: the rows the window shows
// for the type, without the device type and the software version, in set-all order.
std::vector<ParameterInfo> ProfileParameters(int deviceType);

// The value of a text for a parameter, for a unit of `deviceType` (the resolution list depends
// on it); none with `error` saying why ("must be one of Up, Down", "out of range 0..255").
std::optional<std::int32_t> ParseParameterValue(const ParameterInfo &info, int deviceType,
                                                const QString &text, QString *error);
// The text of a value: the list text where the parameter has one and the value is in it,
// else the number.
QString ParameterValueText(const ParameterInfo &info, int deviceType, std::int32_t value);
// True when the parameter's value is a list entry (so a profile writes it as a string).
bool IsListParameter(const ParameterInfo &info);

// The device type of a mnemonic ("E_SSI") or a code ("6"); none otherwise.
std::optional<int> DeviceTypeOfText(const QString &text);
