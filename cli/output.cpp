/*
 * Sends stdout and stderr text straight to the file descriptors and keeps what went wrong until
 * the run ends. The first stdout error is shared state: PrintLine, PrintJson and a DirectOutput
 * opened on stdout all pass through WriteStdout, so a failure in one silences the others. Under
 * JSON mode PrintError only collects texts, and FinishRun turns them into one object.
 * UseJsonOnStderr therefore has to come before the first PrintError, and FinishRun after the last.
 */
#include "cli/output.h"

#include "cli/interrupt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by the first failed write and not reset, as WriteStdout returns early once it is non-zero.
int stdoutError = 0;

} // namespace

bool WriteStdout(const QByteArray &bytes)
{
    if (stdoutError != 0)
        return false;
    stdoutError = WriteAll(STDOUT_FILENO, bytes.constData(), bytes.size());
    // Raises the stop flag too, so a long job ends instead of producing rows for nobody.
    if (stdoutError == EPIPE)
        NoteBrokenPipe();
    return stdoutError == 0;
}

int StdoutError()
{
    return stdoutError;
}

void PrintLine(const QString &text)
{
    WriteStdout((text + QLatin1Char('\n')).toLocal8Bit());
}

void PrintJson(const QJsonValue &value)
{
    // A JSON document holds an array or an object only; a plain number or string passed here would
    // print as an empty object.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    PrintLine(QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed());
}

namespace {
bool jsonOnStderr = false;
QStringList heldErrors;

void WriteStderr(const QByteArray &bytes)
{
    // Nowhere left to report a failure of stderr itself.
    WriteAll(STDERR_FILENO, bytes.constData(), bytes.size());
}
} // namespace

void PrintError(const QString &text)
{
    if (jsonOnStderr) {
        heldErrors.append(text);
        return;
    }
    WriteStderr((QStringLiteral("px550ctl: ") + text + QLatin1Char('\n')).toLocal8Bit());
}

void PrintLog(const QString &text)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (jsonOnStderr)
        PrintStderrJson({{QStringLiteral("time"), time}, {QStringLiteral("log"), text}});
    else
        WriteStderr(QStringLiteral("px550ctl: %1 %2\n").arg(time, text).toLocal8Bit());
}

void UseJsonOnStderr(bool on)
{
    jsonOnStderr = on;
}

bool JsonOnStderr()
{
    return jsonOnStderr;
}

void PrintStderrJson(const QJsonObject &object)
{
    WriteStderr(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

int FinishRun(int exitCode)
{
    // Errors "a" and "b" with exit code 2 give {"error":"a; b","exitCode":2}; a run without held
    // errors adds nothing to stderr.
    if (jsonOnStderr && !heldErrors.isEmpty())
        PrintStderrJson({{QStringLiteral("error"), heldErrors.join(QStringLiteral("; "))},
                         {QStringLiteral("exitCode"), exitCode}});
    heldErrors.clear();
    return exitCode;
}

DirectOutput::~DirectOutput()
{
    close();
}

void DirectOutput::OpenStdout()
{
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    name_ = QStringLiteral("standard output");
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool DirectOutput::OpenFile(const QString &path, bool overwrite, QString *error)
{
    const QByteArray native = path.toLocal8Bit();
    name_ = path;
    // Never a terminal we would then hold as our controlling one.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    // O_EXCL fails on whatever already exists, so the file type decides here: a regular file needs
    // overwrite, a device or FIFO does not.
    if (fd < 0 && errno == EEXIST) {
        struct stat status = {};
        if (::stat(native.constData(), &status) == 0 && S_ISREG(status.st_mode) && !overwrite) {
            *error = QStringLiteral("%1 exists; give a new file, or --overwrite to replace it")
                         .arg(path);
            return false;
        }
        fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        error_ = errno;
        *error = QStringLiteral("%1: %2").arg(path, SystemReason(error_));
        return false;
    }
    // Asked of the open descriptor, not the path, which may name another file by now.
    struct stat status = {};
    regular_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    fd_ = fd;
    ownsFd_ = true;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void DirectOutput::close()
{
    // A close error counts only when no write failed before it. Clearing fd_ makes a second close,
    // as from the destructor, harmless.
    if (fd_ >= 0 && ownsFd_ && ::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    if (isOpen())
        QIODevice::close();
}

qint64 DirectOutput::writeData(const char *data, qint64 size)
{
    if (error_ != 0 || fd_ < 0)
        return -1;
    if (fd_ == STDOUT_FILENO) {
        if (!WriteStdout(QByteArray::fromRawData(data, size)))
            error_ = StdoutError();
    } else if ((error_ = WriteAll(fd_, data, size)) != 0 && regular_) {
        // Whole writes only: a row the failure cut in two is taken off again.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, good_); // else the cut row stays
    }
    if (error_ != 0)
        return -1;
    // good_ is the length to cut back to: after three rows of 20 bytes it is 60, and a fourth row
    // that stops after 7 bytes is truncated from 67 to 60.
    good_ += size;
    ++writes_;
    return size;
}
