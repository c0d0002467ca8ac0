#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// An ordered list of text lines with change notification, so the link can report before any
// window exists and a window can show the lines later. Each connection has two: the status
// log (what every operation reports) and the message trace (the frames on the line).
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

// The status log's lines at program start.
QStringList StatusLogStartLines();
