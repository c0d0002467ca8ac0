#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// An ordered list of text lines with change notification, so the link can report before any
// window exists and a window can show the lines later.
class TextLog : public QObject
{
    Q_OBJECT
public:
    explicit TextLog(QStringList initialLines = {});

    void Append(const QString &line);
    void Clear();
    const QStringList &Lines() const { return lines_; }

signals:
    void lineAppended(const QString &line);
    void cleared();

private:
    QStringList lines_;
};

// What every operation reports to the operator; shown in the main window.
TextLog &StatusLog();
// The frames on the line; shown in the message monitor.
TextLog &MessageTrace();

// The monitor counts as shown exactly while its toggle reads "View message   <<".
// The window supplies the toggle's caption; until then the monitor is hidden.
extern const QString MonitorShownCaption;
extern const QString MonitorHiddenCaption;
void SetMonitorCaptionSource(std::function<QString()> source);
bool MonitorShown();
