#pragma once

class ExchangeLine;

// For a job that asks briefly (a bus scan, a probe of a unit that stopped answering): fewer
// attempts and a shorter reply budget, with one-byte reads short enough that the budget is
// looked at often (a 251 ms read would outlast a 50 ms budget). Restore() or the end of the
// scope puts the line back as it was.
class ReplyWindow
{
public:
    ReplyWindow(ExchangeLine &line, int attempts, int budgetMs);
    ~ReplyWindow();
    ReplyWindow(const ReplyWindow &) = delete;
    ReplyWindow &operator=(const ReplyWindow &) = delete;

    void Restore();

private:
    ExchangeLine &line_;
    int attempts_;
    int budgetMs_;
    bool restored_ = false;
};
