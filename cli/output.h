#pragma once
#include "files/descriptor_write.h"

#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Everything px550ctl prints goes through here, so that a write that fails never passes for
// success: standard output is written straight through (nothing held back in a buffer) and its
// first failure is kept for the exit code.

void PrintLine(const QString &text);     // stdout, with a line end
void PrintJson(const QJsonValue &value); // stdout, indented
// stderr: "px550ctl: text". Under --json the errors of a run are held and told at its end as
// one object with the exit code (FinishRun).
void PrintError(const QString &text);
// A line of the log of a long job (the gateway): at once, as text or under --json as
// {"time", "log"}.
void PrintLog(const QString &text);
// Under --json stderr carries one JSON object a line (errors, statistics, summaries).
void UseJsonOnStderr(bool on);
bool JsonOnStderr();
void PrintStderrJson(const QJsonObject &object);
// The end of every run: under --json, the held errors as {"error": ..., "exitCode": N}.
// Returns the exit code.
int FinishRun(int exitCode);
// Writes the bytes whole to stdout; false when they could not be (then and ever after).
bool WriteStdout(const QByteArray &bytes);
// The system's error of the first failed write to stdout, 0 when none failed. EPIPE (the reader
// went away) also stops the running job.
int StdoutError();

// An output that writes each write() straight to its file descriptor and checks it. After the
// first failure nothing more is written; a regular file is cut back to its last whole write, so
// a CSV written a row per write() keeps every row before the failure and no cut line.
class DirectOutput : public QIODevice
{
public:
    DirectOutput() = default;
    ~DirectOutput() override;

    // Standard output.
    void OpenStdout();
    // A new file; an existing regular file only with `overwrite` (an existing device or FIFO is
    // written to as it is). False with `error` worded when it cannot be opened; Error() then
    // holds the system's refusal, 0 when the refusal is ours (an existing file).
    bool OpenFile(const QString &path, bool overwrite, QString *error);
    void close() override;
    bool isSequential() const override { return true; }

    int Error() const { return error_; } // errno of the failure, 0 when none
    qint64 WholeWrites() const { return writes_; }
    QString Name() const { return name_; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    bool regular_ = false;
    qint64 good_ = 0; // bytes of the whole writes so far
    qint64 writes_ = 0;
    int error_ = 0;
    QString name_;
};
