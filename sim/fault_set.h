#pragma once
#include "link/device_frame.h"
#include "sim/chaos_replies.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FaultKind { Silent, BadChecksum, WrongAddress, WrongCommand, BadEcho, Chaos };

// One fault: to every reply, to the replies to one command, or to the stream frames.
struct Fault
{
    enum class Scope { AllReplies, Command, Stream };
    FaultKind kind = FaultKind::Silent;
    Scope scope = Scope::AllReplies;
    CommandCode command{'\0', '\0', '\0', '\0'}; // Scope::Command only
    std::optional<std::uint64_t> seed;           // Chaos only; none: a new one each time
};

// "KIND", "KIND=CMD" (a four-character command), "KIND=stream", or "chaos" / "chaos=SEED".
bool ParseFault(std::string_view text, Fault &fault, std::string &error);
const char *FaultKindNames(); // for the usage text

// The faults in force. A silent fault means the unit ignores the request altogether (nothing
// stored, no stream started or stopped); the other kinds damage the frame on its way out.
// Chaos replaces every reply by what ChaosReplies makes of it; adding it again starts it over.
class FaultSet
{
public:
    void Add(const Fault &fault);
    void Clear();
    // The chaos in force, if any.
    ChaosReplies *Chaos() { return chaos_ ? &*chaos_ : nullptr; }

    // `request` is the command answered, or nullptr for a stream frame.
    bool Silences(const CommandCode *request) const;
    // Damages `frame` by every matching fault; returns false when it must not be sent.
    bool Apply(DeviceFrame &frame, const CommandCode *request) const;

private:
    bool Matches(const Fault &fault, FaultKind kind, const CommandCode *request) const;
    bool Has(FaultKind kind, const CommandCode *request) const;
    std::vector<Fault> faults_;
    std::optional<ChaosReplies> chaos_;
};
