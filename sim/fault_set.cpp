/*
 * Parses fault descriptions, keeps the faults in force and damages outgoing frames to match.
 * ParseFault fills a Fault, Add stores it, and Silences and Apply then look for each kind by the
 * request being answered, a null request standing for a stream frame. Chaos goes another way: Add
 * turns it into a seeded generator instead of a list entry, so Apply never acts on it.
 */
#include "sim/fault_set.h"

#include "sim/unit_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <utility>

namespace {

// A new kind needs its name here and in FaultKindNames, which spells the list out separately for
// messages.
constexpr std::array<std::pair<std::string_view, FaultKind>, 6> KindNames{{
    {"silent", FaultKind::Silent},
    {"bad-checksum", FaultKind::BadChecksum},
    {"wrong-address", FaultKind::WrongAddress},
    {"wrong-command", FaultKind::WrongCommand},
    {"bad-echo", FaultKind::BadEcho},
    {"chaos", FaultKind::Chaos},
}};

// A read letter becomes a set letter and back, anything else 'X', so the byte always changes.
std::uint8_t OtherCommandLetter(std::uint8_t letter)
{
    if (letter == 'T')
        return 'R';
    if (letter == 'R')
        return 'T';
    return 'X';
}

void Reseal(DeviceFrame &frame)
{
    // The high byte goes first: a sum of 0x01F4 is stored as 0x01, then 0xF4.
    const std::uint16_t sum = FrameChecksum(frame);
    frame[FrameByte::ChecksumHigh] = static_cast<std::uint8_t>(sum >> 8);
    frame[FrameByte::ChecksumLow] = static_cast<std::uint8_t>(sum & 0xFF);
}

} // namespace

const char *FaultKindNames()
{
    return "silent, bad-checksum, wrong-address, wrong-command, bad-echo, chaos";
}

bool ParseFault(std::string_view text, Fault &fault, std::string &error)
{
    const std::size_t equals = text.find('=');
    // Without '=' the position is npos and substr takes the whole text, so "silent" and
    // "silent=TPOS" both give the kind "silent".
    const std::string_view kindName = text.substr(0, equals);
    const auto kind = std::find_if(KindNames.begin(), KindNames.end(),
                                   [&](const auto &entry) { return entry.first == kindName; });
    if (kind == KindNames.end()) {
        error =
            "unknown fault kind '" + std::string(kindName) + "' (kinds: " + FaultKindNames() + ")";
        return false;
    }
    // Filled aside, so the caller's fault stays untouched when the text is refused.
    Fault parsed;
    parsed.kind = kind->second;
    if (parsed.kind == FaultKind::Chaos) {
        if (equals != std::string_view::npos) {
            std::int64_t seed = 0;
            if (!ParseInteger(text.substr(equals + 1), seed) || seed < 0) {
                error = "chaos takes a seed 0 or above, not '" +
                        std::string(text.substr(equals + 1)) + "'";
                return false;
            }
            parsed.seed = static_cast<std::uint64_t>(seed);
        }
    } else if (equals != std::string_view::npos) {
        const std::string_view target = text.substr(equals + 1);
        // "stream" has six characters and so cannot hide a four-character command. An empty
        // target, as in "silent=", is refused below.
        if (target == "stream") {
            parsed.scope = Fault::Scope::Stream;
        } else if (target.size() == 4) {
            parsed.scope = Fault::Scope::Command;
            parsed.command = MakeCommand(target);
        } else {
            error = "fault target must be a four-character command or 'stream', not '" +
                    std::string(target) + "'";
            return false;
        }
    }
    fault = parsed;
    return true;
}

void FaultSet::Add(const Fault &fault)
{
    if (fault.kind != FaultKind::Chaos) {
        faults_.push_back(fault);
        return;
    }
    // A drawn seed is printed, so that the same run can be repeated with chaos=SEED.
    const std::uint64_t seed = fault.seed ? *fault.seed : std::random_device()();
    if (!fault.seed)
        std::fprintf(stderr, "px550-sim: chaos seed %llu\n", static_cast<unsigned long long>(seed));
    chaos_.emplace(seed);
}

void FaultSet::Clear()
{
    faults_.clear();
    chaos_.reset();
}

bool FaultSet::Matches(const Fault &fault, FaultKind kind, const CommandCode *request) const
{
    if (fault.kind != kind)
        return false;
    switch (fault.scope) {
    case Fault::Scope::AllReplies:
        // Stream frames are not replies: a plain "silent" leaves them alone, and "silent=stream"
        // is needed to stop them.
        return request != nullptr;
    case Fault::Scope::Command:
        return request != nullptr && *request == fault.command;
    case Fault::Scope::Stream:
        return request == nullptr;
    }
    return false;
}

bool FaultSet::Has(FaultKind kind, const CommandCode *request) const
{
    // Asks only whether a match exists, so the same fault added twice does not apply its XOR twice
    // and restore the byte.
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault &fault) { return Matches(fault, kind, request); });
}

bool FaultSet::Silences(const CommandCode *request) const
{
    return Has(FaultKind::Silent, request);
}

bool FaultSet::Apply(DeviceFrame &frame, const CommandCode *request) const
{
    if (Has(FaultKind::Silent, request))
        return false;
    bool changed = false;
    if (Has(FaultKind::BadEcho, request)) {
        frame[FrameByte::Data] ^= 0xFF;
        changed = true;
    }
    if (Has(FaultKind::WrongCommand, request)) {
        frame[FrameByte::Command] = OtherCommandLetter(frame[FrameByte::Command]);
        changed = true;
    }
    if (Has(FaultKind::WrongAddress, request)) {
        // The cast wraps address 255 to 0.
        frame[FrameByte::Address] = static_cast<std::uint8_t>(frame[FrameByte::Address] + 1);
        changed = true;
    }
    // The damaged fields travel with a checksum that fits them: only bad-checksum breaks it.
    if (changed)
        Reseal(frame);
    // Must come after Reseal, which would otherwise write a fitting checksum over the damage.
    if (Has(FaultKind::BadChecksum, request))
        frame[FrameByte::ChecksumLow] ^= 0xFF;
    return true;
}
