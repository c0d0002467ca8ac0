#pragma once
#include "link/device_frame.h"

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
    DataLayout layout;
    RequestData request;
    ReplyData reply;
};

inline constexpr std::array<CommandCodeEntry, 28> CommandCodeTable{{
    // clang-format off
    {"TPOS", CommandDirection::Read,     DataLayout::Bits32,   RequestData::Zero,               ReplyData::Value},
    {"ZERO", CommandDirection::Command,  DataLayout::None,     RequestData::Zero,               ReplyData::NotExamined},
    {"ADR",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"DEV",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"UNI",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"PPR",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"DST",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"360",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"DIR",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::OneIfFieldNonZero,  ReplyData::ZeroOrOne},
    {"DEC",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"REF",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"LIP",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"LIM",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"OFF",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"ETZ",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::OneIfNonZero},
    {"EIN",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::OneIfNonZero},
    {"FOR",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::ZeroOrOne},
    {"REV",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"PRO",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::ZeroOrOne},
    {"COD",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::ZeroOrOne},
    {"PIT",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"RES",  CommandDirection::ReadSet,  DataLayout::Bits8,    RequestData::Field,              ReplyData::Value},
    {"STE",  CommandDirection::ReadSet,  DataLayout::Bits32,   RequestData::Field,              ReplyData::Value},
    {"TVER", CommandDirection::Read,     DataLayout::TwoBytes, RequestData::Zero,               ReplyData::VersionBytes},
    {"RRLA", CommandDirection::Set,      DataLayout::Bits8,    RequestData::Field,              ReplyData::Echo},
    {"STAR", CommandDirection::Command,  DataLayout::Bits32,   RequestData::CycleTime,          ReplyData::Echo},
    {"STOP", CommandDirection::Command,  DataLayout::None,     RequestData::Zero,               ReplyData::NotExamined},
    {"TINX", CommandDirection::Command,  DataLayout::Bits32,   RequestData::TestValue,          ReplyData::NotExamined},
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
