/*
 * Converts between separate fields and the 14-byte wire frame, and renders frames as hex text.
 * BuildFrame places the fields and closes them with the sum from FrameChecksum; ValueToData and
 * DataToValue are inverses for the four data bytes. Nothing here keeps state, and the functions
 * that read a frame pick bytes by position without testing markers or checksum.
 */
#include "link/device_frame.h"

#include <cstdio>

std::uint16_t FrameChecksum(const DeviceFrame &frame)
{
    // Eleven bytes of at most 255 add up to at most 2805 (0x0AF5), so the 16-bit sum cannot wrap.
    std::uint16_t sum = 0;
    for (int i = 0; i < FrameByte::ChecksumHigh; ++i)
        sum = static_cast<std::uint16_t>(sum + frame[i]);
    return sum;
}

DeviceFrame BuildFrame(std::uint8_t address, const CommandCode &command, const FrameData &data,
                       std::uint8_t ack)
{
    DeviceFrame frame{};
    frame[FrameByte::Sof] = FrameByte::StartOfFrame;
    frame[FrameByte::Address] = address;
    for (int i = 0; i < 4; ++i)
        frame[FrameByte::Command + i] = static_cast<std::uint8_t>(command[i]);
    frame[FrameByte::Ack] = ack;
    for (int i = 0; i < 4; ++i)
        frame[FrameByte::Data + i] = data[i];
    // The sum must come after address, command, ack and data are in place, since it covers them
    // all. A sum of 0x012C is stored as 0x01, then 0x2C.
    const std::uint16_t sum = FrameChecksum(frame);
    frame[FrameByte::ChecksumHigh] = static_cast<std::uint8_t>(sum >> 8);
    frame[FrameByte::ChecksumLow] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[FrameByte::Eof] = FrameByte::EndOfFrame;
    return frame;
}

CommandCode MakeCommand(std::string_view fourChars)
{
    // Shorter text leaves trailing zero bytes and longer text is cut: "DEV" becomes 'D', 'E', 'V',
    // 0.
    CommandCode code{'\0', '\0', '\0', '\0'};
    for (std::size_t i = 0; i < 4 && i < fourChars.size(); ++i)
        code[i] = fourChars[i];
    return code;
}

CommandCode CommandOf(const DeviceFrame &frame)
{
    return {static_cast<char>(frame[2]), static_cast<char>(frame[3]), static_cast<char>(frame[4]),
            static_cast<char>(frame[5])};
}

FrameData ValueToData(std::int32_t value)
{
    // Shifting the unsigned copy keeps negative values well defined: -2 becomes FF FF FF FE.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::int32_t DataToValue(const FrameData &data)
{
    // Each byte is widened to unsigned first; otherwise it would promote to signed int, and 0x80
    // shifted by 24 would reach the sign bit.
    const std::uint32_t bits = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                               (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
    return static_cast<std::int32_t>(bits);
}

FrameData FrameDataOf(const DeviceFrame &frame)
{
    return {frame[FrameByte::Data], frame[FrameByte::Data + 1], frame[FrameByte::Data + 2],
            frame[FrameByte::Data + 3]};
}

std::string FrameTraceLine(std::string_view prefix, const DeviceFrame &frame)
{
    // Separator after each byte: fields apart by four blanks, bytes inside a field by one.
    static constexpr const char *after[FrameLength] = {
        "    ", "    ", " ", " ", " ", "    ", "    ", " ", " ", " ", "    ", " ", "    ", ""};
    // A four-character prefix, 28 hex digits and 31 blanks make the 63 characters; changing a
    // separator shifts every column after it.
    std::string line(prefix);
    char hex[3];
    for (int i = 0; i < FrameLength; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", frame[i]);
        line += hex;
        line += after[i];
    }
    return line;
}

std::string FrameHex(const DeviceFrame &frame)
{
    std::string text;
    // Room for a blank, two digits and the terminator; the first byte goes without the blank.
    char hex[4];
    for (int i = 0; i < FrameLength; ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", frame[i]);
        text += hex;
    }
    return text;
}
