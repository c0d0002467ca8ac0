#pragma once
#include "device_frame.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

// Every command the program sends, with how its value travels in the four DATA bytes.
// A read/set pair is one entry under its three-character parameter code: "T" and the code
// read, "R" and the code set. The other entries carry all four characters.

enum class CommandDirection { Read, Set, ReadSet, Command };

enum class DataLayout {
    None,     // the data bytes are zero
    Bits8,    // the low 8 bits in DATA[3]; DATA[0..2] zero in a request, ignored in a read
    Bits32,   // two's complement, most significant byte first
    TwoBytes, // DATA[2] and DATA[3], each a signed 8-bit number (the version)
};

// What a request carries.
enum class RequestData {
    Zero,
    Field,             // the parameter's field (the set of a pair)
    OneIfFieldNonZero, // 1 when the field is not 0, else 0
    CycleTime,         // the cycle time in milliseconds
    TestValue,         // the value of the test field
};

// What the program takes from a reply. For the read of a pair this is the read check; the
// set of a pair always compares the echo of all four DATA bytes.
enum class ReplyData {
    Value,        // as is: the 32-bit value, or DATA[3] as 0-255
    ZeroOrOne,    // DATA[3] must be 0 or 1
    OneIfNonZero, // 1 when DATA[3] is not 0, else 0
    Echo,         // the four DATA bytes sent
    NotExamined,
    VersionBytes,
};

struct CommandCodeEntry
{
    std::string_view code;
    CommandDirection direction;
    std::string_view parameter;
    DataLayout layout;
    RequestData request;
    ReplyData reply;
    std::string_view operation;
};

inline constexpr std::array<CommandCodeEntry, 28> CommandCodeTable{{
    // clang-format off
    {"TPOS", CommandDirection::Read,    "position",  DataLayout::Bits32, RequestData::Zero,              ReplyData::Value,        "ReadPosition"},
    {"ZERO", CommandDirection::Command, "position reset", DataLayout::None, RequestData::Zero,        ReplyData::NotExamined,  "ResetPosition"},
    {"ADR",  CommandDirection::ReadSet, "Address",   DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "AddressCommand"},
    {"DEV",  CommandDirection::ReadSet, "D_type",    DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "DeviceTypeCommand"},
    {"UNI",  CommandDirection::ReadSet, "Unit",      DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "UnitCommand"},
    {"PPR",  CommandDirection::ReadSet, "PPr",       DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "PulsesPerRevCommand"},
    {"DST",  CommandDirection::ReadSet, "Dist_r",    DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "DistancePerRevCommand"},
    {"360",  CommandDirection::ReadSet, "Mod 360",   DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "Modulo360Command"},
    {"DIR",  CommandDirection::ReadSet, "Dir",       DataLayout::Bits8,  RequestData::OneIfFieldNonZero, ReplyData::ZeroOrOne,    "DirectionCommand"},
    {"DEC",  CommandDirection::ReadSet, "Decimals",  DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "DecimalsCommand"},
    {"REF",  CommandDirection::ReadSet, "Preset",    DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "PresetCommand"},
    {"LIP",  CommandDirection::ReadSet, "Limit_P",   DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "LimitPlusCommand"},
    {"LIM",  CommandDirection::ReadSet, "Limit_N",   DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "LimitMinusCommand"},
    {"OFF",  CommandDirection::ReadSet, "Offset",    DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "OffsetCommand"},
    {"ETZ",  CommandDirection::ReadSet, "Enable 0",  DataLayout::Bits8,  RequestData::Field,             ReplyData::OneIfNonZero, "EnableZeroCommand"},
    {"EIN",  CommandDirection::ReadSet, "Enable IN", DataLayout::Bits8,  RequestData::Field,             ReplyData::OneIfNonZero, "EnablePresetInputCommand"},
    {"FOR",  CommandDirection::ReadSet, "Format",    DataLayout::Bits8,  RequestData::Field,             ReplyData::ZeroOrOne,    "SsiFormatCommand"},
    {"REV",  CommandDirection::ReadSet, "N_turns",   DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "TurnsCommand"},
    {"PRO",  CommandDirection::ReadSet, "Prtcl",     DataLayout::Bits8,  RequestData::Field,             ReplyData::ZeroOrOne,    "SsiProtocolCommand"},
    {"COD",  CommandDirection::ReadSet, "Code",      DataLayout::Bits8,  RequestData::Field,             ReplyData::ZeroOrOne,    "OutputCodeCommand"},
    {"PIT",  CommandDirection::ReadSet, "Pitch",     DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "PitchCommand"},
    {"RES",  CommandDirection::ReadSet, "Res",       DataLayout::Bits8,  RequestData::Field,             ReplyData::Value,        "ResolutionCommand"},
    {"STE",  CommandDirection::ReadSet, "Steps",     DataLayout::Bits32, RequestData::Field,             ReplyData::Value,        "MaxStepsCommand"},
    {"TVER", CommandDirection::Read,    "SW vers.",  DataLayout::TwoBytes, RequestData::Zero,            ReplyData::VersionBytes, "ReadSoftwareVersion"},
    {"RRLA", CommandDirection::Set,     "display mode", DataLayout::Bits8, RequestData::Field,           ReplyData::Echo,         "DisplayModeCommand"},
    {"STAR", CommandDirection::Command, "start of cyclic transmission", DataLayout::Bits32, RequestData::CycleTime, ReplyData::Echo, "Button4Click"},
    {"STOP", CommandDirection::Command, "end of cyclic transmission", DataLayout::None, RequestData::Zero, ReplyData::NotExamined, "Button5Click"},
    {"TINX", CommandDirection::Command, "test command", DataLayout::Bits32, RequestData::TestValue,   ReplyData::NotExamined,  "Button52Click"},
    // clang-format on
}};

inline constexpr char ReadLetter = 'T';
inline constexpr char SetLetter = 'R';

// The entry that sends `fourChars` ("TPPR", "RPPR", "ZERO"); nullptr when no command of the
// program is spelt so ("RPOS" is none: the position is read only).
constexpr const CommandCodeEntry *FindCommand(std::string_view fourChars)
{
    if (fourChars.size() != 4)
        return nullptr;
    for (const CommandCodeEntry &entry : CommandCodeTable) {
        if (entry.direction == CommandDirection::ReadSet) {
            if ((fourChars[0] == ReadLetter || fourChars[0] == SetLetter) &&
                fourChars.substr(1) == entry.code)
                return &entry;
        } else if (fourChars == entry.code) {
            return &entry;
        }
    }
    return nullptr;
}

// The entry of a parameter code ("PPR") or a single command ("TPOS"). Evaluated at compile
// time where the operations bind to it, so a misspelt code does not build.
consteval const CommandCodeEntry &CommandEntry(std::string_view code)
{
    for (const CommandCodeEntry &entry : CommandCodeTable)
        if (entry.code == code)
            return entry;
    throw std::logic_error("no such command code");
}

// The four characters of a request: for a pair "T" or "R" by `set`, else the entry's own.
CommandCode RequestCommand(const CommandCodeEntry &entry, bool set);
