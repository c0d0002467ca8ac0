#include "service/bus_scan.h"

#include "link/device_link.h"
#include "link/reply_window.h"
#include "params/command_codes.h"
#include "params/parameter_client.h"
#include "service/unit_identity.h"

#include <algorithm>
#include <map>

namespace {

// A disturbed quick look is repeated this often before the address is left to the full
// transaction of the confirmation.
constexpr int QuickLooksPerAddress = 3;
// A line that never goes quiet (a unit streaming) must not hold the scan for long.
constexpr int QuietWaitMaxMs = 1000;

// What the bytes heard during the scan say: the addresses their frames carry. Bytes are kept
// across reads, so a reply split over two reads is still seen whole.
class FrameSieve
{
public:
    // What a complete reply frame carries; `intact` when its checksum holds.
    struct Heard
    {
        DeviceFrame frame;
        bool intact;
    };

    std::vector<Heard> Feed(const std::uint8_t *bytes, int count)
    {
        pending_.insert(pending_.end(), bytes, bytes + count);
        std::vector<Heard> heard;
        std::size_t at = 0;
        while (pending_.size() - at >= FrameLength) {
            DeviceFrame frame;
            std::copy_n(pending_.begin() + static_cast<long>(at), FrameLength, frame.begin());
            if (frame[FrameByte::Sof] == FrameByte::StartOfFrame &&
                frame[FrameByte::Eof] == FrameByte::EndOfFrame &&
                (frame[FrameByte::Ack] == FrameByte::ReplyAck ||
                 frame[FrameByte::Ack] == FrameByte::RequestAck)) {
                const bool intact = frame == BuildFrame(frame[FrameByte::Address], CommandOf(frame),
                                                        FrameDataOf(frame), frame[FrameByte::Ack]);
                // A request heard back (an adapter that echoes what it sends) is no unit.
                if (frame[FrameByte::Ack] == FrameByte::ReplyAck)
                    heard.push_back({frame, intact});
                at += FrameLength;
            } else {
                ++at;
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
        return heard;
    }
    bool Empty() const { return pending_.empty(); }
    // After a quiet line, what is left can never complete a frame.
    void Clear() { pending_.clear(); }

private:
    std::vector<std::uint8_t> pending_;
};

struct Candidate
{
    int deviceType = -1; // from an intact TDEV reply that carried its address
    bool heard = false;  // a frame carried its address (else only asked again for want of quiet)
    bool confirmed = false;
};

class BusScan
{
public:
    BusScan(ParameterClient &client, const ScanOptions &options)
        : client_(client)
        , link_(client.Link())
        , options_(options)
    {
    }

    std::vector<ScanHit> Run()
    {
        const int addresses = options_.to - options_.from + 1;
        if (options_.thorough) {
            for (int address = options_.from; address <= options_.to && !Cancelled(); ++address) {
                candidates_[static_cast<std::uint8_t>(address)] = {};
                Confirm(static_cast<std::uint8_t>(address));
                Progress(address - options_.from + 1, addresses);
            }
            return hits_;
        }

        ReplyWindow brief(link_, 1, options_.replyBudgetMs);
        link_.HoldLine(true); // late replies are listened for: nothing else may come between
        link_.PurgePort();    // what was there before the scan is nobody's answer
        for (int address = options_.from; address <= options_.to && !Cancelled(); ++address) {
            LookAt(static_cast<std::uint8_t>(address));
            Progress(address - options_.from + 1, addresses);
        }
        if (!Cancelled())
            ListenForLateReplies();
        link_.HoldLine(false);
        brief.Restore();

        const int total = addresses + static_cast<int>(candidates_.size());
        int done = addresses;
        for (const auto &[address, candidate] : candidates_) {
            if (Cancelled())
                break;
            Confirm(address);
            Progress(++done, total);
        }
        if (Cancelled())
            ListHeard();
        return hits_;
    }

private:
    bool Cancelled() const { return options_.cancel && options_.cancel->load(); }
    void Progress(int done, int total) const
    {
        if (options_.progress)
            options_.progress(done, total);
    }
    bool InRange(int address) const { return address >= options_.from && address <= options_.to; }

    // Notes every unit the heard frames carry; true when one of them is `asked` (-1: none).
    bool Note(const std::vector<FrameSieve::Heard> &heard, int asked)
    {
        bool found = false;
        for (const FrameSieve::Heard &h : heard) {
            const std::uint8_t from = h.frame[FrameByte::Address];
            if (!InRange(from))
                continue;
            Candidate &candidate = candidates_[from];
            candidate.heard = true;
            if (h.intact && CommandOf(h.frame) == TypeRead)
                candidate.deviceType = FrameDataOf(h.frame)[3];
            found = found || from == asked;
        }
        return found;
    }

    // What a listen brought, through the sieve.
    std::vector<FrameSieve::Heard> Sift(const ExchangeResult &listened)
    {
        return sieve_.Feed(listened.reply.data(), listened.bytesReceived);
    }

    // Reads until one reply budget passes without a byte, noting what the bytes carry.
    void ListenUntilQuiet(int asked)
    {
        const std::int64_t start = link_.NowMs();
        ExchangeResult listened;
        do {
            listened = link_.Listen();
            Note(Sift(listened), asked);
        } while (listened.bytesReceived > 0 && link_.NowMs() - start < QuietWaitMaxMs);
        sieve_.Clear();
    }

    void LookAt(std::uint8_t address)
    {
        for (int look = 0; look < QuickLooksPerAddress; ++look) {
            // Without a purge: a late reply arriving just now is heard, not thrown away.
            if (link_.SendKeepingInput(address, TypeRead, {0, 0, 0, 0}).sendStatus != 0)
                return;
            const std::int64_t askedAt = link_.NowMs();
            const ExchangeResult listened = link_.Listen();
            const std::vector<FrameSieve::Heard> heard = Sift(listened);
            const bool answered = Note(heard, address);
            if (answered && heard.size() == 1 && heard[0].intact && sieve_.Empty() &&
                CommandOf(heard[0].frame) == TypeRead)
                return; // a clean answer
            // Silent, or something else was on the line: a late reply may still come.
            lastUnansweredMs_ = askedAt;
            if (listened.bytesReceived == 0)
                return;
            // Whatever was heard is noted; this address's own answer may have been lost in
            // it, so it is asked again once all is quiet.
            ListenUntilQuiet(address);
            if (answered || candidates_.count(address) != 0)
                return;
        }
        // Never a quiet look: the full transaction of the confirmation decides.
        candidates_[address];
    }

    // A unit asked near the end may answer up to the reply budget after its request.
    void ListenForLateReplies()
    {
        if (lastUnansweredMs_ < 0)
            return;
        const std::int64_t until = lastUnansweredMs_ + ReplyTimeBudgetMs;
        bool heardSomething = false;
        while (link_.NowMs() < until && !Cancelled()) {
            const ExchangeResult listened = link_.Listen();
            heardSomething = heardSomething || listened.bytesReceived > 0;
            Note(Sift(listened), -1);
        }
        if (heardSomething)
            ListenUntilQuiet(-1);
        sieve_.Clear();
    }

    // The full transactions: the version read alone confirms a unit whose type was heard
    // intact; any other needs its type read accepted.
    void Confirm(std::uint8_t address)
    {
        candidates_[address].confirmed = true; // asked in full: it answers, or it is nobody
        ScanHit hit;
        hit.address = address;
        const int heardType = candidates_[address].deviceType;
        VersionReply version;
        if (heardType >= 0 && (version = client_.ReadSoftwareVersion(address))) {
            hit.deviceType = heardType;
            hit.softwareVersion = QString::fromStdString(version.value);
            hit.responseMs = version.exchange.responseMs;
        } else {
            const UnitIdentity identity = ReadUnitIdentity(
                client_, address,
                heardType >= 0 ? IdentityParts::Type : IdentityParts::TypeAndVersion);
            if (identity.deviceType < 0)
                return; // its type read was never accepted: nobody to list here
            hit.deviceType = identity.deviceType;
            hit.softwareVersion = identity.softwareVersion;
            hit.responseMs = identity.responseMs;
        }
        hits_.push_back(hit);
    }

    // After a cancel: the units heard but not yet confirmed, marked so.
    void ListHeard()
    {
        for (const auto &[address, candidate] : candidates_)
            if (candidate.heard && !candidate.confirmed)
                hits_.push_back({address, candidate.deviceType, QString(), 0, false});
    }

    const CommandCode TypeRead = RequestCommand(CommandEntry("DEV"), false);

    ParameterClient &client_;
    ExchangeLine &link_;
    const ScanOptions &options_;
    FrameSieve sieve_;
    std::map<std::uint8_t, Candidate> candidates_;
    std::vector<ScanHit> hits_;
    std::int64_t lastUnansweredMs_ = -1;
};

} // namespace

std::vector<ScanHit> ScanBus(ParameterClient &client, const ScanOptions &options)
{
    return BusScan(client, options).Run();
}
