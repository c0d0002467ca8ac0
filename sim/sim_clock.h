#pragma once
#include <chrono>

// The unit lives on the monotonic clock: stream cycles, pacing and the quiet gap are deadlines
// on it, so a late wake-up never shifts the ones after it.
using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

// One byte on the wire at 9600 baud, 8N1: ten bits, 1.0417 ms.
constexpr std::chrono::nanoseconds ByteTime{1'041'667};
