#include "text_log.h"

TextLog::TextLog(QStringList initialLines)
    : lines_(std::move(initialLines))
{}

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

TextLog &StatusLog()
{
    static TextLog log({QString(), QString(), QString(),
                        QStringLiteral("               SERIAL PORT NOT ACTIVE !!!")});
    return log;
}

TextLog &MessageTrace()
{
    static TextLog log;
    return log;
}

const QString MonitorShownCaption = QStringLiteral("View message   <<");
const QString MonitorHiddenCaption = QStringLiteral("View message   >>");

namespace {
std::function<QString()> monitorCaptionSource;
}

void SetMonitorCaptionSource(std::function<QString()> source)
{
    monitorCaptionSource = std::move(source);
}

bool MonitorShown()
{
    return monitorCaptionSource && monitorCaptionSource() == MonitorShownCaption;
}
