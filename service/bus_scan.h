#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class ParameterClient;

// A unit that answered the scan.
struct ScanHit
{
    std::uint8_t address = 0;
    int deviceType = -1;     // -1 when the type read failed after the unit answered
    QString softwareVersion; // empty when the version read failed
    int responseMs = 0;      // request written -> reply complete, of the type read
};

struct ScanOptions
{
    int from = 0;
    int to = 31;
    // Each address gets one attempt and this long for its reply. A reply takes 14.6 ms on the
    // wire (14 bytes at 9600 baud); a unit turns round within a few ms; a USB adapter may
    // hold received bytes up to 16 ms before passing them on. 50 ms covers all three with
    // room to spare, and 32 silent addresses cost under 2 s.
    int replyBudgetMs = 50;
    // Called after each address with the addresses done so far and the total; may be null.
    std::function<void(int done, int total)> progress;
    // Set from elsewhere (a Cancel button's handler, a signal) to end the scan early.
    const std::atomic<bool> *cancel = nullptr;
};

// Asks every address from..to for its device type (TDEV) and each that answers for its
// software version (TVER). The link's attempts and reply budget are restored afterwards.
std::vector<ScanHit> ScanBus(ParameterClient &client, const ScanOptions &options);
