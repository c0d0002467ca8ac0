#include "link/text_log.h"

TextLog::TextLog(QStringList initialLines)
    : lines_(std::move(initialLines))
{
}

void TextLog::Append(const QString &line)
{
    lines_.append(line);
    emit lineAppended(line);
}

void TextLog::Clear()
{
    lines_.clear();
    emit cleared();
}

QStringList StatusLogStartLines()
{
    return {QString(), QString(), QString(),
            QStringLiteral("               SERIAL PORT NOT ACTIVE !!!")};
}
