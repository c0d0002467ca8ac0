#pragma once
#include "link/exchange_result.h"
#include "params/command_codes.h"
#include "params/device_parameters.h"
#include "params/parameter_table.h"

#include <cstdint>

class DeviceLink;

// Every exchange of a parameter with the unit at `address`, over one link. Each operation
// stages one request, runs the link's transaction, checks and decodes the reply into
// DeviceParameters and appends its OK or FAIL line to the link's status log. `set` false
// reads from the unit, true sends the field.
class ParameterClient
{
public:
    explicit ParameterClient(DeviceLink &link);
    ParameterClient(const ParameterClient &) = delete;
    ParameterClient &operator=(const ParameterClient &) = delete;

    DeviceLink &Link() { return link_; }
    // What the link met in this client's last command: why an operation failed, how long the
    // unit took.
    const ExchangeResult &LastExchange() const { return lastExchange_; }

    // The mirror of the unit's configuration and of the last position count.
    DeviceParameterRecord DeviceParameters;

    // Reads a parameter into its field, or sends its field and checks the echo.
    bool Exchange(Parameter parameter, std::uint8_t address, bool set);

    // clang-format off
    bool AddressCommand(std::uint8_t address, bool set)           { return Exchange(Parameter::Address, address, set); }
    bool DeviceTypeCommand(std::uint8_t address, bool set)        { return Exchange(Parameter::DeviceType, address, set); }
    bool UnitCommand(std::uint8_t address, bool set)              { return Exchange(Parameter::Unit, address, set); }
    bool PulsesPerRevCommand(std::uint8_t address, bool set)      { return Exchange(Parameter::PulsesPerRev, address, set); }
    bool DistancePerRevCommand(std::uint8_t address, bool set)    { return Exchange(Parameter::DistancePerRev, address, set); }
    bool Modulo360Command(std::uint8_t address, bool set)         { return Exchange(Parameter::Modulo360, address, set); }
    bool DirectionCommand(std::uint8_t address, bool set)         { return Exchange(Parameter::Direction, address, set); }
    bool DecimalsCommand(std::uint8_t address, bool set)          { return Exchange(Parameter::Decimals, address, set); }
    bool PresetCommand(std::uint8_t address, bool set)            { return Exchange(Parameter::Preset, address, set); }
    bool LimitPlusCommand(std::uint8_t address, bool set)         { return Exchange(Parameter::LimitPlus, address, set); }
    bool LimitMinusCommand(std::uint8_t address, bool set)        { return Exchange(Parameter::LimitMinus, address, set); }
    bool OffsetCommand(std::uint8_t address, bool set)            { return Exchange(Parameter::Offset, address, set); }
    bool EnableZeroCommand(std::uint8_t address, bool set)        { return Exchange(Parameter::EnableZero, address, set); }
    bool EnablePresetInputCommand(std::uint8_t address, bool set) { return Exchange(Parameter::EnablePresetInput, address, set); }
    bool SsiFormatCommand(std::uint8_t address, bool set)         { return Exchange(Parameter::SsiFormat, address, set); }
    bool TurnsCommand(std::uint8_t address, bool set)             { return Exchange(Parameter::Turns, address, set); }
    bool SsiProtocolCommand(std::uint8_t address, bool set)       { return Exchange(Parameter::SsiProtocol, address, set); }
    bool OutputCodeCommand(std::uint8_t address, bool set)        { return Exchange(Parameter::OutputCode, address, set); }
    bool PitchCommand(std::uint8_t address, bool set)             { return Exchange(Parameter::Pitch, address, set); }
    bool ResolutionCommand(std::uint8_t address, bool set)        { return Exchange(Parameter::Resolution, address, set); }
    bool MaxStepsCommand(std::uint8_t address, bool set)          { return Exchange(Parameter::MaxSteps, address, set); }
    // clang-format on

    bool ReadPosition(std::uint8_t address);                          // TPOS into Position
    void ResetPosition(std::uint8_t address);                         // ZERO; read it again after
    bool ReadSoftwareVersion(std::uint8_t address);                   // TVER into SoftwareVersion
    bool DisplayModeCommand(std::uint8_t address, std::uint8_t mode); // RRLA; 0 abs, 1 relative

    // --- shared by every command of the program ---
    // Runs one command of the table and appends `label` with OK, or the link failure line
    // and FAIL. True when a reply was accepted.
    bool RunReported(const CommandCodeEntry &command, bool set, std::uint8_t address,
                     const FrameData &data, const char *label);
    // As RunReported, and the reply must echo the four DATA bytes sent ("Data bytes Error").
    bool RunEchoedSet(const CommandCodeEntry &command, bool set, std::uint8_t address,
                      const FrameData &data, const char *label);
    bool ReportSuccess(const char *label);
    bool ReportFailure(const char *cause, const char *label);

private:
    // Runs one command on the link and keeps its result.
    const ExchangeResult &Run(const CommandCodeEntry &command, bool set, std::uint8_t address,
                              const FrameData &data);

    DeviceLink &link_;
    ExchangeResult lastExchange_;
};

inline constexpr const char *CommunicationErrorText = "Serial Communication Error";
inline constexpr const char *DataFailureText = "Data bytes Error";
