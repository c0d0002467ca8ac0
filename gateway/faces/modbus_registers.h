#pragma once
#include "gateway/line/line_facts.h"

#include <QDateTime>
#include <array>
#include <cstdint>
#include <optional>

// The Modbus TCP face's input registers, without any network: a block of 16 registers per bus
// address, starting at 16 × address, worked out from a unit's polls. docs/modbus.md describes
// the map for the people who read it; the offsets below are that table.

constexpr int ModbusRegistersPerAddress = 16;
constexpr int ModbusAddresses = 32; // bus addresses 0..31
constexpr int ModbusInputRegisterCount = ModbusRegistersPerAddress * ModbusAddresses;

// Where each value sits in an address's block. 32-bit values take two registers, high word first.
enum ModbusRegisterOffset : int {
    CountHighRegister = 0, // the last position count, signed 32-bit
    CountLowRegister = 1,
    AvailabilityRegister = 2,     // 1 online, 0 offline
    PositionReadRegister = 3,     // 1 once a count was read; 0 before: the count means nothing
    ValueHighRegister = 4,        // the number the display shows × 10^decimals, signed 32-bit
    ValueLowRegister = 5,         //
    DecimalsRegister = 6,         // digits after the point of that number
    ValueUnitRegister = 7,        // ModbusValueUnit: 0 while the display shows no number
    AgeRegister = 8,              // seconds since the count was read, at the time of the request
    ResponseTimeRegister = 9,     // ms, the last answered poll
    FailedPollsHighRegister = 10, // polls without an answer, unsigned 32-bit
    FailedPollsLowRegister = 11,
    PollsHighRegister = 12, // every poll, answered or not, unsigned 32-bit
    PollsLowRegister = 13,
    DeviceTypeRegister = 14, // the unit's type code 0..6, signed; -1 while unknown
    ReservedRegister = 15,   // reads 0
};

enum ModbusValueUnit : std::uint16_t {
    NoValue = 0,
    Millimetres = 1,
    Inches = 2, // an inch-fraction display gives the decimal inches here
    Degrees = 3,
};

// Said in the age and response time registers when there is nothing to say (no count read yet,
// no answer yet); a longer age reads as this too.
constexpr std::uint16_t ModbusNotKnown = 0xFFFF;

// The number the display shows, as its digits without the point.
struct ModbusShownNumber
{
    std::int32_t scaled = 0;
    std::uint16_t decimals = 0;
};

// What the face keeps of one unit: its last reading, the number it shows (made once, when the
// reading comes; none when the display shows no number or one a register cannot hold) and what
// it counted of the polls.
struct ModbusUnitState
{
    UnitReading last;
    std::optional<ModbusShownNumber> shown;
    bool polled = false;
    std::uint32_t polls = 0;
    std::uint32_t failedPolls = 0;
    int lastResponseMs = -1; // of the last poll that was answered
};

void AddReading(ModbusUnitState &state, const UnitReading &reading);

using ModbusRegisterBlock = std::array<std::uint16_t, ModbusRegistersPerAddress>;

// The block as a request at `now` reads it (the age is counted to `now`). A unit never polled
// reads all zero but for the "not known" age and response time.
ModbusRegisterBlock ModbusRegistersOf(const ModbusUnitState &state, const QDateTime &now);
