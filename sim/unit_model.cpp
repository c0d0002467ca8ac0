/*
 * Simulates what one unit remembers and how it answers a request, without touching the line.
 * Respond splits the command, reads or changes the stored values, and returns the reply with any
 * stream start or stop for the caller to carry out. The position is computed from an origin, a
 * start time and the time passed in, so a change of origin also restarts the motion. Preset fills
 * the same state from text codes, and the parsers at the end turn text into codes and numbers.
 */
#include "sim/unit_model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The unit's own defaults follow the program's record, except that the pitch holds a code
// (5, the 50 tape) where the program starts with a placeholder.
const std::array<UnitModel::ParameterSpec, UnitModel::ParameterCount> ParameterTable{{
    {"ADR", true, 0},       {"DEV", true, 4},  {"UNI", true, 0},  {"PPR", false, 4096},
    {"DST", false, 4096},   {"360", true, 0},  {"DIR", true, 0},  {"DEC", true, 0},
    {"REF", false, 0},      {"LIP", false, 0}, {"LIM", false, 0}, {"OFF", false, 0},
    {"ETZ", true, 0},       {"EIN", true, 0},  {"FOR", true, 0},  {"REV", false, 4096},
    {"PRO", true, 0},       {"COD", true, 0},  {"PIT", true, 5},  {"RES", true, 1},
    {"STE", false, 524288},
}};

// Row of ADR in ParameterTable; the two must move together.
constexpr int AddressIndex = 0;

// Keeps the low 32 bits: 4294967295 becomes -1 and 2147483648 becomes -2147483648.
std::int32_t Wrap32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool SameCode(const CommandCode &command, std::string_view fourChars)
{
    return command == MakeCommand(fourChars);
}

} // namespace

UnitModel::UnitModel(SimTime now)
    : motionStart_(now)
{
    for (int i = 0; i < ParameterCount; ++i)
        values_[i] = ParameterTable[i].initial;
}

std::uint8_t UnitModel::Address() const
{
    return static_cast<std::uint8_t>(values_[AddressIndex]);
}

void UnitModel::SetVersion(std::uint8_t hardware, std::uint8_t software)
{
    hardwareVersion_ = hardware;
    softwareVersion_ = software;
}

int UnitModel::IndexOf(std::string_view code) const
{
    for (int i = 0; i < ParameterCount; ++i)
        if (code == ParameterTable[i].code)
            return i;
    return -1;
}

bool UnitModel::Preset(std::string_view code, std::int64_t value, SimTime now, std::string &error)
{
    const int index = IndexOf(code);
    if (index < 0 && code != "POS" && code != "RLA") {
        error = "unknown parameter code '" + std::string(code) + "'";
        return false;
    }
    // index is -1 here only for POS and RLA, which are not in the table, so it is tested before a
    // row is read.
    const bool eightBit = code == "RLA" || (index >= 0 && ParameterTable[index].eightBit);
    // 32-bit values may be given signed or as their unsigned bit pattern.
    const std::int64_t low = eightBit ? 0 : std::numeric_limits<std::int32_t>::min();
    const std::int64_t high = eightBit ? 255 : std::numeric_limits<std::uint32_t>::max();
    if (value < low || value > high) {
        error = "value " + std::to_string(value) + " out of range for " + std::string(code);
        return false;
    }
    if (code == "POS")
        MoveOrigin(Wrap32(value), now);
    else if (code == "RLA")
        displayMode_ = static_cast<std::uint8_t>(value);
    else
        values_[index] = Wrap32(value);
    return true;
}

std::optional<std::int32_t> UnitModel::Stored(std::string_view code) const
{
    if (code == "RLA")
        return displayMode_;
    const int index = IndexOf(code);
    if (index < 0)
        return std::nullopt;
    return values_[index];
}

// Subtracting sin(phase) makes the swing zero at motionStart_ whatever the phase. With phase 0 the
// position is origin + 5000 after 5 s and origin - 5000 after 15 s; with a quarter turn it runs
// from the origin down to origin - 10000 at 10 s and back.
std::int32_t UnitModel::PositionAt(SimTime now) const
{
    if (still_)
        return Wrap32(origin_);
    const double elapsed = std::chrono::duration<double>(now - motionStart_).count();
    const double period = std::chrono::duration<double>(MotionPeriod).count();
    const double phase = 2 * std::numbers::pi * phaseTurns_;
    const double swing =
        MotionAmplitude *
        (std::sin(2 * std::numbers::pi * elapsed / period + phase) - std::sin(phase));
    return Wrap32(origin_ + std::llround(swing));
}

void UnitModel::MoveOrigin(std::int64_t position, SimTime now)
{
    origin_ = position;
    motionStart_ = now;
}

void UnitModel::SetStill(bool still, SimTime now)
{
    // The position is taken while still_ has its old value; when freezing, setting the flag first
    // would jump back to the old origin. Frozen 5 s after a start at 0 with no phase, the unit
    // stays at 5000.
    MoveOrigin(PositionAt(now), now);
    still_ = still;
}

std::optional<UnitModel::Answer> UnitModel::Respond(const DeviceFrame &request, SimTime now)
{
    const CommandCode command = CommandOf(request);
    const FrameData requestData = FrameDataOf(request);
    Answer answer;
    FrameData data = requestData; // most commands echo what they were sent

    const int index = IndexOf(std::string_view(&command[1], 3));
    // The first letter picks read (T) or set (R), the other three the parameter. Codes outside the
    // table, as in TPOS and RRLA, fall through to the full comparisons.
    if (index >= 0 && command[0] == 'T') {
        const std::int32_t value = values_[index];
        data = ParameterTable[index].eightBit ? FrameData{0, 0, 0, static_cast<std::uint8_t>(value)}
                                              : ValueToData(value);
    } else if (index >= 0 && command[0] == 'R') {
        // An eight-bit parameter takes the last data byte alone, yet the reply echoes all the data
        // as sent.
        values_[index] = ParameterTable[index].eightBit ? requestData[3] : DataToValue(requestData);
        // A new address takes effect after this reply, which still goes out from the old one.
    } else if (SameCode(command, "TPOS")) {
        data = ValueToData(PositionAt(now));
    } else if (SameCode(command, "ZERO")) {
        MoveOrigin(0, now);
    } else if (SameCode(command, "TVER")) {
        data = {0, 0, hardwareVersion_, softwareVersion_};
    } else if (SameCode(command, "RRLA")) {
        displayMode_ = requestData[3];
    } else if (SameCode(command, "TINX")) {
        // Echo only.
    } else if (SameCode(command, "STAR")) {
        answer.stream = StreamAction::Start;
        answer.cycleMs = DataToValue(requestData);
    } else if (SameCode(command, "STOP")) {
        answer.stream = StreamAction::Stop;
    } else {
        return std::nullopt;
    }
    answer.reply = BuildFrame(request[FrameByte::Address], command, data, FrameByte::ReplyAck);
    return answer;
}

DeviceFrame UnitModel::PositionFrame(SimTime now) const
{
    // Uses the current address, so frames after an address change carry the new one, unlike the
    // reply that confirmed it.
    return BuildFrame(Address(), CommandCode{'\0', 'P', 'O', 'S'}, ValueToData(PositionAt(now)),
                      FrameByte::ReplyAck);
}

bool ParseInteger(std::string_view text, std::int64_t &value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars takes a minus sign itself, so without this --5 would parse as 5 and 0x-5 would
    // pass.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    std::int64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Refuses trailing text as in 12a, and magnitudes over 9223372036854775807, so the negation
    // below cannot overflow; value is left as it was.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// code is already written when the number turns out bad, so use it only on true. For example,
// uni=0x10 gives UNI and 16.
bool ParseAssignment(std::string_view text, std::string &code, std::int64_t &value)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    code = std::string(text.substr(0, equals));
    for (char &c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ParseInteger(text.substr(equals + 1), value);
}
