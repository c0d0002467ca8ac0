#pragma once
#include "link/exchange_result.h"
#include "params/command_codes.h"
#include "params/parameter_catalogue.h"

#include <cstdint>
#include <string>
#include <vector>

class ExchangeLine;
struct SetMade;

inline constexpr const char *CommunicationErrorText = "Serial Communication Error";
inline constexpr const char *DataFailureText = "Data bytes Error";

// What one operation of the parameter client gave back: the value, or why there is none, with
// the whole exchange on the link (statuses, the reply, the response time).
template<typename Value> struct ClientReply
{
    bool ok = false;               // a valid reply; for a set, the echo repeated what was sent
    Value value{};                 // a read: what the unit holds; a set: what it echoed
    const char *failure = nullptr; // when !ok: CommunicationErrorText or DataFailureText
    ExchangeResult exchange;

    explicit operator bool() const { return ok; }
};
using ParameterReply = ClientReply<std::int32_t>;
using VersionReply = ClientReply<std::string>;

// Every exchange of a parameter with the unit at `address`, over one link. Each operation
// sends one request through the link's transaction, checks and decodes the reply, appends its
// OK or FAIL line to the link's status log and hands back what came of it. The client keeps no
// state of its own: what a unit holds is the caller's to keep.
class ParameterClient
{
public:
    explicit ParameterClient(ExchangeLine &line);
    ParameterClient(const ParameterClient &) = delete;
    ParameterClient &operator=(const ParameterClient &) = delete;

    ExchangeLine &Link() { return link_; }

    // Every Set from now on is also appended to `into` (nullptr: to nothing); returns the list
    // it replaces, for the caller to put back (see SetsMade).
    std::vector<SetMade> *CollectSets(std::vector<SetMade> *into);

    // The parameter's value, as the unit's field carries it (the address as a signed byte).
    ParameterReply Read(Parameter parameter, std::uint8_t address);
    // Sends `value` in the parameter's data layout; the echo must repeat the data sent.
    ParameterReply Set(Parameter parameter, std::uint8_t address, std::int32_t value);

    ParameterReply ReadPosition(std::uint8_t address);      // TPOS: the count
    ParameterReply ResetPosition(std::uint8_t address);     // ZERO; read the position again after
    VersionReply ReadSoftwareVersion(std::uint8_t address); // TVER: "H1-S5"
    ParameterReply SetDisplayMode(std::uint8_t address, std::uint8_t mode); // RRLA: 0 abs, 1 rel

    // --- shared by every command of the program ---
    // Runs one command of the table and appends `label` with OK, or the link failure line and
    // FAIL. The value is the reply's data as a 32-bit number.
    ParameterReply RunReported(const CommandCodeEntry &command, bool set, std::uint8_t address,
                               const FrameData &data, const char *label);
    // As RunReported, and the reply must echo the four DATA bytes sent ("Data bytes Error").
    ParameterReply RunEchoedSet(const CommandCodeEntry &command, bool set, std::uint8_t address,
                                const FrameData &data, const char *label);
    void ReportSuccess(const char *label);
    void ReportFailure(const char *cause, const char *label);

private:
    // Runs one command; a reply the link accepted is ok, with its data as a 32-bit number.
    ParameterReply Transact(const CommandCodeEntry &command, bool set, std::uint8_t address,
                            const FrameData &data);
    // Appends the reply's OK line, or its failure line and FAIL.
    template<typename Reply> void Report(const Reply &reply, const char *label);

    ExchangeLine &link_;
    std::vector<SetMade> *setsMade_ = nullptr;
};

// One Set the client made: the value sent and the reply with the unit's echo.
struct SetMade
{
    Parameter parameter;
    std::int32_t sent;
    ParameterReply reply;
};

// The sets a client makes while this lives, for a caller that hands the client to a job and
// wants to know what the job wrote to the unit (the window's change history). Nested, the
// inner one takes the sets of its own time.
class SetsMade
{
public:
    explicit SetsMade(ParameterClient &client)
        : client_(client)
        , outer_(client.CollectSets(&sets))
    {
    }
    ~SetsMade() { client_.CollectSets(outer_); }
    SetsMade(const SetsMade &) = delete;
    SetsMade &operator=(const SetsMade &) = delete;

    std::vector<SetMade> sets;

private:
    ParameterClient &client_;
    std::vector<SetMade> *outer_;
};
