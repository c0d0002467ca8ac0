#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// An ordered list of text lines with change notification, so the link can report before any
// window exists and a window can show the lines later. Each connection has two: the status
// log (what every operation reports) and the message trace (the frames on the line).
//
// A log keeps its newest lines only: a dead port reports two lines every tick and a shown
// monitor on a fast stream writes all day, and neither may eat the memory or the window's
// repaint time. Once older lines went, the first line says how many ("... 12 older lines
// dropped") and the newest MaxLines() lines follow it.
class TextLog : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype DefaultMaxLines = 100000;

    explicit TextLog(QStringList initialLines = {}, qsizetype maxLines = DefaultMaxLines);

    void Append(const QString &line);
    void Clear();
    const QStringList &Lines() const { return lines_; }

    qsizetype MaxLines() const { return maxLines_; }
    // At least one line is kept; lines beyond the new bound go at once.
    void SetMaxLines(qsizetype maxLines);
    // How many lines went since the log was created or last cleared.
    qint64 DroppedLines() const { return dropped_; }

signals:
    void lineAppended(const QString &line);
    // The oldest kept line went. The first line now reads `notice`: it replaced the oldest
    // line when `noticeIsNew`, otherwise the previous notice went too and the next line
    // became the notice.
    void oldestLineDropped(const QString &notice, bool noticeIsNew);
    void cleared();

private:
    void DropOldest();

    QStringList lines_;
    qsizetype maxLines_;
    qint64 dropped_ = 0;
};

// The first line of a log that dropped `count` older lines.
QString DroppedLinesNotice(qint64 count);

// The status log's lines at program start.
QStringList StatusLogStartLines();
