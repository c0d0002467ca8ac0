#include "gateway/faces/modbus_registers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// None when the display shows no number, or one a signed 32-bit register cannot hold.
std::optional<ModbusShownNumber> RegisterNumberOf(const UnitDisplay &display, std::int64_t count)
{
    const std::optional<ScaledNumber> shown =
        PositionTextFor(display, count, DecimalPoint::Dot).number;
    if (!shown || shown->scaled < std::numeric_limits<std::int32_t>::min() ||
        shown->scaled > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return ModbusShownNumber{static_cast<std::int32_t>(shown->scaled),
                             static_cast<std::uint16_t>(shown->decimals)};
}

ModbusValueUnit ValueUnitOf(const UnitDisplay &display)
{
    const char *name = PositionUnitName(display);
    if (std::strcmp(name, "mm") == 0)
        return Millimetres;
    if (std::strcmp(name, "in") == 0)
        return Inches;
    if (std::strcmp(name, "deg") == 0)
        return Degrees;
    return NoValue;
}

void PutUnsigned32(ModbusRegisterBlock &block, int highOffset, std::uint32_t value)
{
    block[highOffset] = static_cast<std::uint16_t>(value >> 16);
    block[highOffset + 1] = static_cast<std::uint16_t>(value & 0xFFFF);
}

void PutSigned32(ModbusRegisterBlock &block, int highOffset, std::int32_t value)
{
    PutUnsigned32(block, highOffset, static_cast<std::uint32_t>(value)); // two's complement
}

std::uint16_t NotKnownOr(std::int64_t value)
{
    if (value < 0)
        return ModbusNotKnown;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(value, ModbusNotKnown));
}

} // namespace

void AddReading(ModbusUnitState &state, const UnitReading &reading)
{
    state.last = reading;
    if (reading.hasPosition) {
        // A unit's count is a signed 32-bit number; clamping only guards the register.
        const std::int64_t count =
            std::clamp<std::int64_t>(reading.count, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
        state.shown = RegisterNumberOf(reading.display, count);
    }
    state.polled = true;
    ++state.polls;
    if (reading.answered && reading.responseMs >= 0)
        state.lastResponseMs = reading.responseMs;
    if (!reading.answered)
        ++state.failedPolls;
}

ModbusRegisterBlock ModbusRegistersOf(const ModbusUnitState &state, const QDateTime &now)
{
    ModbusRegisterBlock block{};
    const UnitReading &last = state.last;
    const bool hasCount = state.polled && last.hasPosition;

    if (hasCount) {
        // A unit's count is a signed 32-bit number; clamping only guards the register.
        const std::int64_t count =
            std::clamp<std::int64_t>(last.count, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
        PutSigned32(block, CountHighRegister, static_cast<std::int32_t>(count));
        block[PositionReadRegister] = 1;

        const ModbusValueUnit unit = ValueUnitOf(last.display);
        if (unit != NoValue && state.shown) {
            PutSigned32(block, ValueHighRegister, state.shown->scaled);
            block[DecimalsRegister] = state.shown->decimals;
            block[ValueUnitRegister] = unit;
        }
    }
    block[AvailabilityRegister] = state.polled && last.online ? 1 : 0;
    // A clock set back makes a reading look younger than it is, never unknown.
    block[AgeRegister] = hasCount && last.readAt.isValid()
                             ? NotKnownOr(std::max<std::int64_t>(0, last.readAt.secsTo(now)))
                             : ModbusNotKnown;
    block[ResponseTimeRegister] = NotKnownOr(state.lastResponseMs);
    PutUnsigned32(block, FailedPollsHighRegister, state.failedPolls);
    PutUnsigned32(block, PollsHighRegister, state.polls);
    block[DeviceTypeRegister] = static_cast<std::uint16_t>(
        static_cast<std::int16_t>(state.polled ? std::clamp(last.display.type, -1, 0x7FFF) : -1));
    return block;
}
