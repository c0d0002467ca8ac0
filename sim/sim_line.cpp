#include "sim/sim_line.h"

#include <cstdio>

namespace {

std::string BytesHex(const std::vector<std::uint8_t> &bytes)
{
    std::string text;
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

} // namespace

SimLine::SimLine(int portFd, bool paced, LineOutput *frameLog)
    : portFd_(portFd)
    , paced_(paced)
    , frameLog_(frameLog)
    , wire_(paced)
{
}

VirtualUnit &SimLine::AddUnit(SimTime now)
{
    units_.push_back(std::make_unique<VirtualUnit>(*this, now));
    return *units_.back();
}

std::vector<VirtualUnit *> SimLine::AllUnits() const
{
    std::vector<VirtualUnit *> all;
    for (const auto &unit : units_)
        all.push_back(unit.get());
    return all;
}

std::vector<VirtualUnit *> SimLine::UnitsAt(std::uint8_t address) const
{
    std::vector<VirtualUnit *> found;
    for (const auto &unit : units_)
        if (unit->Address() == address)
            found.push_back(unit.get());
    return found;
}

void SimLine::OnInput(const std::uint8_t *bytes, std::size_t count, SimTime now)
{
    assembler_.Feed(bytes, count, now, [&](const DeviceFrame &frame, SimTime firstByte) {
        OnFrame(frame, firstByte, now);
    });
    WriteDue(now);
}

void SimLine::OnFrame(const DeviceFrame &request, SimTime firstByte, SimTime now)
{
    Log("rx " + FrameHex(request));
    // Replies of other units on a shared line are no requests.
    if (request[FrameByte::Ack] != FrameByte::RequestAck)
        return;
    // Chosen before any of them answers: a unit that takes a new address with this request
    // still answers it. Two units at one address both answer, one after the other; on a real
    // bus their replies would collide.
    for (VirtualUnit *unit : UnitsAt(request[FrameByte::Address]))
        unit->OnRequest(request, firstByte, now);
}

void SimLine::SendFrame(const DeviceFrame &frame, SimTime earliest, SimTime now)
{
    if (!wire_.Enqueue(frame.data(), frame.size(), earliest)) {
        std::fprintf(stderr, "px550-sim: nobody reads the port; frame dropped\n");
        return;
    }
    Log("tx " + FrameHex(frame));
    WriteDue(now);
}

void SimLine::SendNoise(SimTime now)
{
    if (!wire_.Enqueue(&NoiseByte, 1, now))
        return;
    char line[16];
    std::snprintf(line, sizeof line, "noise %02X", NoiseByte);
    Log(line);
    WriteDue(now);
}

void SimLine::SendChaos(const std::vector<std::uint8_t> &bytes, SimTime now)
{
    // A full queue means nobody reads; chaos is not worth a complaint then.
    if (!wire_.Enqueue(bytes.data(), bytes.size(), now))
        return;
    Log("chaos " + BytesHex(bytes));
    WriteDue(now);
}

void SimLine::Log(std::string_view line)
{
    if (frameLog_)
        frameLog_->Line(line);
}

void SimLine::WriteDue(SimTime now)
{
    if (!wire_.WriteDue(portFd_, now))
        portFailed_ = true;
}

bool SimLine::OnTime(SimTime now)
{
    assembler_.DropIfQuiet(now);
    for (const auto &unit : units_)
        unit->OnTime(now);
    WriteDue(now);
    return !portFailed_;
}

std::optional<SimTime> SimLine::NextDeadline() const
{
    std::optional<SimTime> next = assembler_.QuietDeadline();
    const auto consider = [&](std::optional<SimTime> when) {
        if (when && (!next || *when < *next))
            next = when;
    };
    consider(wire_.NextDue());
    for (const auto &unit : units_)
        consider(unit->NextDeadline());
    return next;
}
