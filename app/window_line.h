#pragma once
#include "link/device_link.h"

#include <functional>
#include <memory>

class LentLine;

// The line every job of the window runs on: the window's own serial link, or a line a running
// gateway lends (px550://). The jobs, their texts and their logs stay the same on either: what
// the gateway's link logged for an exchange lands in the window's status log, its frames in the
// message trace while the monitor traces, and each transaction counts in the link's
// statistics as one of its own would.
class WindowLine : public ExchangeLine
{
public:
    WindowLine();
    ~WindowLine() override;
    // The window's own link, which the connection built on this line holds: given once, before
    // any job runs.
    void Attach(DeviceLink &link) { link_ = &link; }
    WindowLine(const WindowLine &) = delete;
    WindowLine &operator=(const WindowLine &) = delete;

    // From now on every job runs on `lent` (connected); none: on the link's own port again.
    void Lend(std::unique_ptr<LentLine> lent);
    bool IsLent() const { return lent_ != nullptr; }
    LentLine *Lent() const { return lent_.get(); }
    // Told true before and false after each wait for the gateway, as the Qt driver tells the
    // window of its waits.
    void SetWait(std::function<void(bool waiting)> waitChanged) { wait_ = std::move(waitChanged); }

    ExchangeResult ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                  const FrameData &data) override;
    ExchangeResult ReceiveStreamFrame(bool replyToo = false) override;
    ExchangeResult SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                    const FrameData &data) override;
    ExchangeResult Listen() override;
    LinkStatus PurgePort() override;

    void setAttempts(int attempts) override { Current().setAttempts(attempts); }
    int Attempts() const override;
    void setReplyBudgetMs(int budgetMs) override { Current().setReplyBudgetMs(budgetMs); }
    int ReplyBudgetMs() const override;
    void setBriefReads(int budgetMs) override { Current().setBriefReads(budgetMs); }
    std::int64_t NowMs() override { return Current().NowMs(); }
    TextLog &StatusLog() override { return link_->StatusLog(); }
    TextLog &MessageTrace() override { return link_->MessageTrace(); }
    void HoldLine(bool hold) override { Current().HoldLine(hold); }

private:
    // Runs `call` on the lent line while the window knows it waits, then brings the gateway's
    // report into the window's logs.
    template<typename Call> auto OnLent(Call call)
    {
        Waiting(true);
        auto result = call(*lent_);
        Waiting(false);
        BringReport();
        return result;
    }
    ExchangeLine &Current();
    void Waiting(bool waiting);
    void BringReport();

    DeviceLink *link_ = nullptr;
    std::unique_ptr<LentLine> lent_;
    std::function<void(bool)> wait_;
};
