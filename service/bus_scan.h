#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class ParameterClient;

// A unit the scan found and confirmed.
struct ScanHit
{
    std::uint8_t address = 0;
    int deviceType = -1;     // as the unit reported it
    QString softwareVersion; // empty when the version read failed
    int responseMs = 0;      // request written -> reply complete, of the confirming transaction
    // False for a unit heard in the quick look whose confirmation a cancel cut off: its frames
    // carried this address, but no full transaction has confirmed it (the type, when heard
    // intact, is from those frames).
    bool confirmed = true;
};

struct ScanOptions
{
    int from = 0;
    int to = 31;
    // The quick look at each address waits this long for its reply. A reply takes 14.6 ms on
    // the wire (14 bytes at 9600 baud) after the request's own 14.6 ms; a unit turns round
    // within a few ms; a USB adapter may hold received bytes up to 16 ms before passing them
    // on. 50 ms covers all of it, and 32 silent addresses cost under 2 s. A slower unit is
    // still found, from its late reply, only later.
    int replyBudgetMs = 40;
    // Ask every address with the window's full transaction (three attempts, 500 ms each)
    // instead of a quick look: slow, but a unit is found even where late replies collide.
    bool thorough = false;
    // Called as the scan goes on with the steps done and the steps known so far (each address,
    // then each unit to confirm); may be null.
    std::function<void(int done, int total)> progress;
    // Set from elsewhere (a Cancel button's handler, a signal) to end the scan early: nothing
    // more is sent; the units already confirmed are listed, and after them those only heard
    // (confirmed false).
    const std::atomic<bool> *cancel = nullptr;
};

// Finds the units at addresses from..to. A unit is listed only at the address its own frames
// carry, and only after a full transaction to that address (the link's attempts and budget, as
// the window asks) confirmed it; the type (TDEV) and software version (TVER) come with it.
//
// Quick look: each address gets one request and a brief wait. A clean reply from that address
// makes it a candidate. Anything else heard (a slow unit's late reply, a foreign or damaged
// frame) is never credited to the address just asked: the addresses its frames carry become
// candidates, the line is let go quiet (on a half-duplex bus a late reply and the next
// request collide), and the address is asked again. After the last address the scan listens
// out the reply budget for late replies. Then every candidate is confirmed.
//
// The link's attempts and reply budget are as before afterwards.
std::vector<ScanHit> ScanBus(ParameterClient &client, const ScanOptions &options);
