#include "app/text_log_view.h"

#include "link/text_log.h"

#include <QPlainTextEdit>
#include <QTextCursor>

void ShowTextLog(TextLog &log, QPlainTextEdit *memo)
{
    memo->setPlainText(log.Lines().join(QLatin1Char('\n')));
    QObject::connect(&log, &TextLog::lineAppended, memo, [&log, memo](const QString &line) {
        // An empty document already is one empty line, so only later lines open a new one
        // (appendPlainText would merge a line into a preceding empty first line).
        QTextCursor end(memo->document());
        end.movePosition(QTextCursor::End);
        if (log.Lines().size() > 1)
            end.insertBlock();
        end.insertText(line);
        memo->moveCursor(QTextCursor::End);
        memo->ensureCursorVisible();
    });
    QObject::connect(&log, &TextLog::cleared, memo, &QPlainTextEdit::clear);
}
