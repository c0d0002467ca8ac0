#pragma once

class QPlainTextEdit;
class TextLog;

// Shows a text log in a memo, one log line per memo line: the lines it holds now, then every
// line appended, every line the log drops from its front and every clearing. The binding ends
// when the memo is destroyed. The memo is a display only: it keeps no undo history.
void ShowTextLog(TextLog &log, QPlainTextEdit *memo);
