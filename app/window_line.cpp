#include "app/window_line.h"

#include "lend/lent_line.h"
#include "link/text_log.h"

#include <QTime>

WindowLine::WindowLine() = default;
WindowLine::~WindowLine() = default;

void WindowLine::Lend(std::unique_ptr<LentLine> lent)
{
    lent_ = std::move(lent);
    if (lent_) { // what it logged before it was the window's line stays out of the window
        lent_->StatusLog().Clear();
        lent_->MessageTrace().Clear();
    }
}

ExchangeLine &WindowLine::Current()
{
    return lent_ ? static_cast<ExchangeLine &>(*lent_) : *link_;
}

int WindowLine::Attempts() const
{
    return lent_ ? lent_->Attempts() : link_->Attempts();
}

int WindowLine::ReplyBudgetMs() const
{
    return lent_ ? lent_->ReplyBudgetMs() : link_->ReplyBudgetMs();
}

ExchangeResult WindowLine::ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                          const FrameData &data)
{
    if (!lent_)
        return link_->ExecuteCommand(address, command, data);
    ++link_->Statistics().transactions; // counted as one on the window's own port would be
    return OnLent([&](LentLine &line) { return line.ExecuteCommand(address, command, data); });
}

ExchangeResult WindowLine::ReceiveStreamFrame(bool replyToo)
{
    if (!lent_)
        return link_->ReceiveStreamFrame(replyToo);
    return OnLent([&](LentLine &line) { return line.ReceiveStreamFrame(replyToo); });
}

ExchangeResult WindowLine::SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                            const FrameData &data)
{
    if (!lent_)
        return link_->SendKeepingInput(address, command, data);
    return OnLent([&](LentLine &line) { return line.SendKeepingInput(address, command, data); });
}

ExchangeResult WindowLine::Listen()
{
    if (!lent_)
        return link_->Listen();
    return OnLent([](LentLine &line) { return line.Listen(); });
}

LinkStatus WindowLine::PurgePort()
{
    if (!lent_)
        return link_->PurgePort();
    return OnLent([](LentLine &line) { return line.PurgePort(); });
}

void WindowLine::Waiting(bool waiting)
{
    if (wait_)
        wait_(waiting);
}

void WindowLine::BringReport()
{
    for (const QString &line : lent_->StatusLog().Lines())
        link_->StatusLog().Append(line);
    // Frames reach the trace exactly while the window traces, as on its own port.
    // The monitor's time stamps: the gateway's link does not stamp them, so a line gets the
    // time its exchange came back, within the round trip to the gateway of the wire's time.
    if (link_->TraceEnabled()) {
        const QString stamp = link_->TraceTimestamps()
                                  ? QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "))
                                  : QString();
        for (const QString &line : lent_->MessageTrace().Lines())
            link_->MessageTrace().Append(stamp + line);
    }
    lent_->StatusLog().Clear();
    lent_->MessageTrace().Clear();
}
