#include "app/text_log_view.h"

#include "link/text_log.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

void ShowTextLog(TextLog &log, QPlainTextEdit *memo)
{
    // An undo history would keep every line ever shown, whatever the log drops.
    memo->setUndoRedoEnabled(false);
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
    // The same two steps as the log, at the front of the document: the old notice goes, the
    // oldest line turns into the new notice. Only the first blocks change, whatever the length.
    QObject::connect(&log, &TextLog::oldestLineDropped, memo,
                     [memo](const QString &notice, bool noticeIsNew) {
                         QTextCursor front(memo->document());
                         front.beginEditBlock(); // one change for the layout, not two
                         if (!noticeIsNew) {
                             front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                             front.removeSelectedText();
                         }
                         front.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                         front.insertText(notice);
                         front.endEditBlock();
                     });
    QObject::connect(&log, &TextLog::cleared, memo, &QPlainTextEdit::clear);
}
