#include "link/text_log.h"

#include <algorithm>

TextLog::TextLog(QStringList initialLines, qsizetype maxLines)
    : lines_(std::move(initialLines))
    , maxLines_(std::max<qsizetype>(1, maxLines))
{
    while (lines_.size() > maxLines_ + (dropped_ > 0 ? 1 : 0))
        DropOldest();
}

void TextLog::Append(const QString &line)
{
    lines_.append(line);
    const bool drop = lines_.size() > maxLines_ + (dropped_ > 0 ? 1 : 0);
    if (drop)
        DropOldest();
    emit lineAppended(line);
    if (drop)
        emit oldestLineDropped(lines_.constFirst(), dropped_ == 1);
}

void TextLog::Clear()
{
    lines_.clear();
    dropped_ = 0;
    emit cleared();
}

void TextLog::SetMaxLines(qsizetype maxLines)
{
    maxLines_ = std::max<qsizetype>(1, maxLines);
    while (lines_.size() > maxLines_ + (dropped_ > 0 ? 1 : 0)) {
        DropOldest();
        emit oldestLineDropped(lines_.constFirst(), dropped_ == 1);
    }
}

void TextLog::DropOldest()
{
    // Both steps touch only the front of the list, so dropping costs the same at any length:
    // the notice overwrites the oldest line, and the previous notice (if any) goes.
    ++dropped_;
    if (dropped_ == 1) {
        lines_.first() = DroppedLinesNotice(dropped_);
    } else {
        lines_[1] = DroppedLinesNotice(dropped_);
        lines_.removeFirst();
    }
}

QString DroppedLinesNotice(qint64 count)
{
    return count == 1 ? QStringLiteral("... 1 older line dropped")
                      : QStringLiteral("... %1 older lines dropped").arg(count);
}

QStringList StatusLogStartLines()
{
    return {QString(), QString(), QString(),
            QStringLiteral("               SERIAL PORT NOT ACTIVE !!!")};
}
