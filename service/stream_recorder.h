#pragma once
#include "service/unit_profile.h"

#include <QIODevice>
#include <atomic>
#include <cstdint>
#include <optional>

struct DeviceConnection;

enum class StreamFormat {
    Csv,       // a header, then time,ms,address,count,position,value
    JsonLines, // one object a line: time, ms, address, count, value, text, unit
};

struct StreamOptions
{
    std::int32_t cycleMs = 1000;
    StreamFormat format = StreamFormat::Csv;
    std::optional<long long> count;          // stop after this many rows
    std::optional<double> durationS;         // or after this long
    const std::atomic<bool> *stop = nullptr; // or when this turns true (Ctrl-C)
};

struct StreamResult
{
    long long rows = 0;
    bool stopped = false;     // STOP was answered
    bool streamEnded = false; // and no position frame followed it
    std::int32_t cycleMs = 0; // as sent (100..10000, a multiple of 4)
    bool writeFailed = false; // the output refused a row: the recording stopped there
    // The unit sent no position for SilenceLimitMs (STOP was still sent), or the port failed.
    bool unitSilent = false;
    bool lineLost = false;
    qint64 silenceLimitMs = 0;
};

// How long a stream may bring no position before the recording ends: three cycles, and never
// under two seconds (a unit's first frame, a noisy line).
qint64 StreamSilenceLimitMs(std::int32_t cycleMs);

// Records the unit's cyclic stream as CSV: a header, then one row per position frame with its
// receive time (ISO 8601 UTC, milliseconds), milliseconds since the start, the address, the
// count and the position as the window shows it (from the unit's Type, Unit, Decimals, Mod 360
// and Res, read first). As JSON Lines: the same with the position's text and unit apart. Each row
// is written as it arrives, in one write; `rows` counts those the output took, and the first it
// refuses ends the recording, as do a silent unit and a lost port. STOP ends the stream however
// the recording ends (but on a lost port). None when the unit could not be read or refused the
// stream.
std::optional<StreamResult> RecordStream(DeviceConnection &connection, std::uint8_t address,
                                         const StreamOptions &options, QIODevice &out,
                                         UnitFailure *failure);

// The CSV header line (with its line end).
QByteArray StreamCsvHeader();
