/*
 * Draws and wipes a progress line on stderr. Show does nothing unless onTerminal_ is set; Finish
 * clears both flags, so the destructor's second call writes nothing and a later Show stays silent.
 */
#include "cli/progress.h"

#include "cli/output.h"

#include <cstdio>
#include <unistd.h>

TerminalProgress::TerminalProgress(QString job)
    : job_(std::move(job))
    , onTerminal_(::isatty(STDERR_FILENO) == 1 && !JsonOnStderr())
{
}

TerminalProgress::~TerminalProgress()
{
    Finish();
}

void TerminalProgress::Finish()
{
    if (shown_)
        std::fputs("\r\033[K", stderr); // the line wiped: what follows starts clean
    shown_ = false;
    onTerminal_ = false;
}

void TerminalProgress::Show(const QString &step, int done, int total)
{
    if (!onTerminal_)
        return;
    const QString line =
        QStringLiteral("\r\033[K%1: %2 %3 of %4").arg(job_, step).arg(done).arg(total);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    // The text has no line end, so it is flushed explicitly.
    std::fflush(stderr);
    shown_ = true;
}
