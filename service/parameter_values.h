#pragma once
#include "params/parameter_catalogue.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

// Parameters by their three-letter code ("PPR", "DIR", "360"; any case) and their values as
// a person writes them: numbers, or the texts of the window's lists ("Up", "Gray", "ON",
// "13-25"), or a list entry's code. What each parameter is comes from the catalogue
// (params/parameter_catalogue.h).

struct ParameterInfo
{
    Parameter parameter;
    std::string code; // "PPR"
};

// The parameter of a code; none for an unknown code.
std::optional<ParameterInfo> ParameterOfCode(const QString &code);
// Every parameter code, in the catalogue's order.
std::vector<std::string> ParameterCodes();

// The parameters a unit of `deviceType` has, as a profile holds them: those of the type in the
// catalogue's set order (without the address and the device type).
std::vector<ParameterInfo> ProfileParameters(int deviceType);

// True when a unit of `deviceType` has the parameter (every unit has an address).
bool TypeHasParameter(const ParameterInfo &info, int deviceType);
// The parameter's caption ("PPr", "Mod 360", "Address").
QString ParameterCaption(const ParameterInfo &info);

// An entry that a list parameter's value may name.
struct ListItem
{
    std::int32_t code;
    QString text;
};
// The entries of a list parameter for a unit of `deviceType` (the resolution's list depends on
// it; the rotary types have none); empty for a number.
std::vector<ListItem> ListItems(const ParameterInfo &info, int deviceType);

// The value of a text for a parameter, for a unit of `deviceType`: a whole number in the range
// the parameter's meaning allows, or an entry of its list (its text in any case, or its code).
// None with `error` saying why ("must be one of Up, Down", "out of range 1..2147483647").
// `force` lets through a number outside the meaning, or a code outside the list, that the
// unit's field still carries (never one it would cut, never an address outside 0..31).
std::optional<std::int32_t> ParseParameterValue(const ParameterInfo &info, int deviceType,
                                                const QString &text, QString *error,
                                                bool force = false);
// The text of a value: the list text where the parameter has one and the value is in it,
// else the number.
QString ParameterValueText(const ParameterInfo &info, int deviceType, std::int32_t value);
// True when the parameter's value is a list entry (so a profile writes it as a string).
bool IsListParameter(const ParameterInfo &info);

// The device type of a mnemonic ("E_SSI") or a code ("6"); none otherwise.
std::optional<int> DeviceTypeOfText(const QString &text);
