#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 14-byte frame of every request and reply:
// SOF 0x7C | ADD | CMD x4 | ACK | DATA x4 (MSB first) | CHK hi | CHK lo | EOF 0x04.
// There is no escaping: a frame is delimited by its length alone.
constexpr int FrameLength = 14;
using DeviceFrame = std::array<std::uint8_t, FrameLength>;
using FrameData = std::array<std::uint8_t, 4>;
using CommandCode = std::array<char, 4>;

namespace FrameByte {
constexpr int Sof = 0, Address = 1, Command = 2, Ack = 6, Data = 7, ChecksumHigh = 11,
              ChecksumLow = 12, Eof = 13;
constexpr std::uint8_t StartOfFrame = 0x7C;
constexpr std::uint8_t RequestAck = 0x00;
constexpr std::uint8_t ReplyAck = 0x3A;
constexpr std::uint8_t EndOfFrame = 0x04;
} // namespace FrameByte

// Sum of bytes 0..10 modulo 65536.
std::uint16_t FrameChecksum(const DeviceFrame &frame);

// A complete request (ACK 0x00) or reply (ACK 0x3A) with its checksum and end byte.
DeviceFrame BuildFrame(std::uint8_t address, const CommandCode &command, const FrameData &data,
                       std::uint8_t ack = FrameByte::RequestAck);

CommandCode MakeCommand(std::string_view fourChars);
CommandCode CommandOf(const DeviceFrame &frame); // bytes 2..5
FrameData ValueToData(std::int32_t value);       // two's complement, most significant byte first
std::int32_t DataToValue(const FrameData &data);
FrameData FrameDataOf(const DeviceFrame &frame);

// "Tx: " / "Rx: " followed by the 14 bytes in hex, spaced so each field stands under its
// name in the monitor's header line. Always 63 characters.
std::string FrameTraceLine(std::string_view prefix, const DeviceFrame &frame);
std::string FrameHex(const DeviceFrame &frame); // "7C 01 54 ..." for logs and tests
