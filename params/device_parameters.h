#pragma once
#include <cstdint>
#include <string>

// Kind of sensor the unit reads; the unit and the program share the numbering.
enum DeviceType : std::int32_t {
    M_Sens = 0, // magnetic sensor
    M_Incr = 1, // linear incremental
    M_1Vpp = 2, // linear incremental, 1 Vpp sin/cos
    M_SSI = 3,  // absolute linear, SSI
    E_Incr = 4, // incremental rotary encoder
    E_1Vpp = 5, // incremental rotary encoder, 1 Vpp sin/cos
    E_SSI = 6,  // absolute rotary encoder, SSI
};
// "M_Sens" ... "E_SSI"; nullptr for a code outside 0..6.
const char *DeviceTypeMnemonic(std::int32_t code);

// A connection's mirror of the unit's configuration and of the last position count.
// Each field is the last value read from the unit or entered for a set; nothing checks ranges.
struct DeviceParameterRecord
{
    std::int8_t Address = 0;
    std::int32_t Type = E_Incr;
    std::int32_t Unit = 0;
    std::int32_t PulsesPerRev = 4096;
    std::int32_t DistancePerRev = 4096;
    std::int32_t Modulo360 = 0;
    std::uint8_t Direction = 0;
    std::int32_t Decimals = 0;
    std::int32_t Preset = 0;
    std::int32_t LimitPlus = 0;
    std::int32_t LimitMinus = 0;
    std::int32_t Offset = 0;
    std::uint8_t EnableZero = 0;
    std::uint8_t EnablePresetInput = 0;
    std::uint8_t SsiFormat = 0;
    std::int32_t Turns = 4096;
    std::uint8_t SsiProtocol = 0;
    std::uint8_t OutputCode = 0;
    std::int32_t Pitch = 50; // the text of code 5, not a code: a set of an unknown text sends it
    std::int32_t Resolution = 1;
    std::int32_t MaxSteps = 524288;
    std::string SoftwareVersion = "H99-S99";
    std::uint8_t DisplayMode = 0; // 0 absolute, 1 relative
    std::int64_t Position = 0;    // last count read or received
    std::int32_t ResolutionUm = 1;
};
