#pragma once
#include <QString>

// "scan: address 5 of 32" on one line of a terminal's stderr while a long job runs, rewritten
// in place and wiped at the end; nothing at all when stderr is no terminal (a pipe, a file, the
// journal), so that what scripts read stays clean.
class TerminalProgress
{
public:
    explicit TerminalProgress(QString job);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // `done` of `total` steps, worded after the job: "scan: address 5 of 32".
    void Show(const QString &step, int done, int total);
    // Wipes the line and shows nothing more (the destructor does it too).
    void Finish();

private:
    QString job_;
    bool shown_ = false;
    bool onTerminal_ = false;
};
