/*
 * Keeps the line's own attempts and reply budget from construction until they are put back once,
 * by Restore() or the destructor.
 */
#include "link/reply_window.h"

#include "link/exchange_line.h"

ReplyWindow::ReplyWindow(ExchangeLine &line, int attempts, int budgetMs)
    : line_(line)
    , attempts_(line.Attempts())
    , budgetMs_(line.ReplyBudgetMs())
{
    line_.setAttempts(attempts);
    line_.setReplyBudgetMs(budgetMs);
    line_.setBriefReads(budgetMs);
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
    line_.setAttempts(attempts_);
    line_.setReplyBudgetMs(budgetMs_);
    // Brief reads go back to zero, not to a saved value.
    line_.setBriefReads(0);
}
