#include "link/reply_window.h"

#include "link/device_link.h"

#include <algorithm>

ReplyWindow::ReplyWindow(DeviceLink &link, int attempts, int budgetMs)
    : link_(link)
    , attempts_(link.Attempts())
    , budgetMs_(link.ReplyBudgetMs())
    , timeouts_(link.LineTimeouts())
{
    link_.setAttempts(attempts);
    link_.setReplyBudgetMs(budgetMs);
    if (budgetMs < timeouts_.readByteMs) {
        PortTimeouts quick = timeouts_;
        quick.readByteMs = std::max(1, budgetMs / 10);
        link_.Driver().WriteTimeouts(quick);
    }
}

ReplyWindow::~ReplyWindow()
{
    Restore();
}

void ReplyWindow::Restore()
{
    if (restored_)
        return;
    restored_ = true;
    link_.setAttempts(attempts_);
    link_.setReplyBudgetMs(budgetMs_);
    link_.Driver().WriteTimeouts(timeouts_);
}
