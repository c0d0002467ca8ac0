#pragma once
#include "link/device_frame.h"
#include "sim/sim_clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the unit keeps and how it answers one request, without the line: the stored
// parameters, the display mode, the version and a position that moves by itself.
class UnitModel
{
public:
    // The stored parameters, in the order of the read/set command table.
    struct ParameterSpec
    {
        const char *code; // "ADR"
        bool eightBit;    // carried in DATA[3] alone
        std::int32_t initial;
    };
    static constexpr int ParameterCount = 21;

    // Sine motion of the position so a stream shows movement; one full swing per period.
    static constexpr std::int32_t MotionAmplitude = 5000; // counts
    static constexpr auto MotionPeriod = std::chrono::seconds(20);

    explicit UnitModel(SimTime now);

    std::uint8_t Address() const;
    void SetVersion(std::uint8_t hardware, std::uint8_t software);
    // Presets a value by its code: one of the 21 parameter codes, "POS" or "RLA". Refuses an
    // unknown code or a value out of the field's range (0..255 for 8-bit fields).
    bool Preset(std::string_view code, std::int64_t value, SimTime now, std::string &error);
    std::optional<std::int32_t> Stored(std::string_view code) const;

    std::int32_t PositionAt(SimTime now) const;
    bool Still() const { return still_; }
    // Freezing keeps the position where it is; thawing moves on from there.
    void SetStill(bool still, SimTime now);
    // Runs the swing `turns` of a period ahead, so units on one line do not move in step. The
    // position still starts from its origin (a preset or a still position stays exact).
    void SetMotionPhase(double turns) { phaseTurns_ = turns; }

    enum class StreamAction { None, Start, Stop };
    struct Answer
    {
        DeviceFrame reply;
        StreamAction stream = StreamAction::None;
        std::int32_t cycleMs = 0; // StreamAction::Start
    };
    // Acts on a request addressed to this unit and builds its reply; nothing for a command
    // the unit does not know.
    std::optional<Answer> Respond(const DeviceFrame &request, SimTime now);

    // 7C ADD 00 'P' 'O' 'S' 3A <position> CHK CHK 04
    DeviceFrame PositionFrame(SimTime now) const;

private:
    int IndexOf(std::string_view code) const;
    void MoveOrigin(std::int64_t position, SimTime now);

    std::array<std::int32_t, ParameterCount> values_{};
    std::uint8_t displayMode_ = 0;
    std::uint8_t hardwareVersion_ = 1;
    std::uint8_t softwareVersion_ = 5;
    std::int64_t origin_ = 0; // position when the motion (re)started
    SimTime motionStart_;
    double phaseTurns_ = 0;
    bool still_ = false;
};

// Decimal with an optional sign, or 0x-prefixed hexadecimal; the whole text must be a number.
bool ParseInteger(std::string_view text, std::int64_t &value);
// "CODE=VALUE" as in "UNI=1" or "POS=-1234".
bool ParseAssignment(std::string_view text, std::string &code, std::int64_t &value);
