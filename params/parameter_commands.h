#pragma once
#include <QString>
#include <cstdint>
#include <functional>

// Every exchange of a parameter with the unit. Each operation stages one request, runs it
// with ExecuteCommand, checks and decodes the reply into DeviceParameters and appends its OK
// or FAIL line to the StatusLog. `set` false reads from the unit, true sends the field.

bool AddressCommand(bool set);
bool DeviceTypeCommand(bool set);
bool UnitCommand(bool set);
bool PulsesPerRevCommand(bool set);
bool DistancePerRevCommand(bool set);
bool Modulo360Command(bool set);
bool DirectionCommand(bool set);
bool DecimalsCommand(bool set);
bool PresetCommand(bool set);
bool LimitPlusCommand(bool set);
bool LimitMinusCommand(bool set);
bool OffsetCommand(bool set);
bool EnableZeroCommand(bool set);
bool EnablePresetInputCommand(bool set);
bool SsiFormatCommand(bool set);
bool TurnsCommand(bool set);
bool SsiProtocolCommand(bool set);
bool OutputCodeCommand(bool set);
bool PitchCommand(bool set);
bool ResolutionCommand(bool set);
bool MaxStepsCommand(bool set);

bool ReadPosition();                        // TPOS into Position
void ResetPosition();                       // ZERO; the caller reads the position again
bool ReadSoftwareVersion();                 // TVER into SoftwareVersion
bool DisplayModeCommand(std::uint8_t mode); // RRLA; 0 absolute, 1 relative

// Leading-number rule of the operator's entries (as the C library's atol): leading white
// space, an optional sign, decimal digits up to the first other character; no digits give 0.
// Saturates at the 32-bit limits.
std::int32_t LeadingNumber(const QString &text);

// The frame address comes from the address box as it stands: its text by the leading-number
// rule, low 8 bits. The window supplies the text; with no window it is empty (address 0).
void SetAddressTextSource(std::function<QString()> source);
std::uint8_t FrameAddress();
