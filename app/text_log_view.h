#pragma once

class QPlainTextEdit;
class TextLog;

// Shows a text log in a memo, one log line per memo line: the lines it holds now, then every
// line appended and every clearing. The binding ends when the memo is destroyed.
void ShowTextLog(TextLog &log, QPlainTextEdit *memo);
