#include "files/whole_file.h"

#include "files/descriptor_write.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using ByteWriter = std::function<bool(const FileByteSink &)>;

QString CannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("cannot write %1: %2").arg(path, why);
}

#ifdef Q_OS_UNIX

using FileStatus = struct stat;

// What a path names once its links are followed.
struct Target
{
    enum class Kind {
        NewFile,     // nothing there yet (or a folder that is missing, told when it is made)
        RegularFile, // replaced through a temporary file beside it
        Node,        // a device or a FIFO: written through as it is
        Refused,
    };
    Kind kind = Kind::NewFile;
    QString file;           // the file itself: the link's target for a link
    FileStatus status = {}; // of an existing target
    QString refusal;
};

// The last link of a chain of links that ends nowhere, and where it points.
QString MissingLinkTarget(const QString &path)
{
    QString current = path;
    // As many links as the system itself follows.
    for (int links = 0; links < 40; ++links) {
        struct stat status = {};
        const QByteArray native = QFile::encodeName(current);
        if (::lstat(native.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        char to[PATH_MAX];
        const ssize_t size = ::readlink(native.constData(), to, sizeof to);
        if (size <= 0)
            break;
        const QString next = QFile::decodeName(QByteArray(to, size));
        // A relative link is relative to its own folder; not cleaned, as ".." after a linked
        // folder is not what it looks like.
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        current =
            next.startsWith(QLatin1Char('/')) || slash < 0 ? next : current.left(slash + 1) + next;
    }
    return current;
}

Target FindTarget(const QString &path)
{
    Target target;
    target.file = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat link = {};
    const bool isLink = ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    const auto refuse = [&target, &path](const QString &why) {
        target.kind = Target::Kind::Refused;
        target.refusal = CannotWrite(path, why);
        return target;
    };
    if (::stat(native.constData(), &target.status) != 0) {
        const int error = errno;
        if (isLink && error == ENOENT)
            return refuse(QStringLiteral("the link points to %1, which does not exist")
                              .arg(MissingLinkTarget(path)));
        if (isLink)
            return refuse(SystemReason(error));
        return target;
    }
    const mode_t type = target.status.st_mode & S_IFMT;
    if (type != S_IFREG && type != S_IFDIR && type != S_IFSOCK) {
        // A device or FIFO, opened by the path as given: /dev/stdout's link may lead to a pipe
        // that has no name.
        target.kind = Target::Kind::Node;
        return target;
    }
    // The file the links end at; its folder takes the temporary file.
    QString resolved = path;
    if (isLink) {
        char real[PATH_MAX];
        if (!::realpath(native.constData(), real))
            return refuse(SystemReason(errno));
        resolved = QFile::decodeName(real);
    }
    const QString what = isLink ? QStringLiteral("the link points to %1, which is ").arg(resolved)
                                : QStringLiteral("it is ");
    if (type == S_IFDIR)
        return refuse(what + QStringLiteral("a directory"));
    if (type == S_IFSOCK)
        return refuse(what + QStringLiteral("a socket"));
    target.kind = Target::Kind::RegularFile;
    target.file = resolved;
    return target;
}

// The replacement of an existing file gets its owner (where we may give it: as root, or a
// group of ours) and its mode.
QString KeepOwnerAndMode(int fd, const FileStatus &existing)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0)
        return SystemReason(errno);
    const bool ownerKept = (now.st_uid == existing.st_uid && now.st_gid == existing.st_gid) ||
                           ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
    const bool groupKept = ownerKept || now.st_gid == existing.st_gid ||
                           ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    // Set-id bits only on a file that still belongs to whom they were given by; the group's
    // rights only to the group they were given to.
    mode_t mode = existing.st_mode & (ownerKept ? 07777 : 0777);
    if (!groupKept)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    if (::fchmod(fd, mode) != 0)
        return SystemReason(errno);
    return {};
}

// A device or FIFO takes the bytes as they come: there is no earlier file to keep.
bool WriteThrough(const QString &path, const ByteWriter &writeBytes, QString *errorText)
{
    const auto fail = [&](int error) {
        if (errorText)
            *errorText = CannotWrite(path, SystemReason(error));
        return false;
    };
    // No O_CREAT, no O_TRUNC: the node stays what it is. A FIFO waits here for its reader, as
    // the shell's redirection does.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        ::close(fd);
        if (errorText)
            *errorText = CannotWrite(path, QStringLiteral("it changed while it was being opened"));
        return false;
    }
    // A reader that went away is a failed write here, not the end of the program.
    sigset_t brokenPipe;
    sigset_t previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    int error = 0;
    const FileByteSink writeAll = [fd, &error](const char *data, qsizetype size) {
        if (error == 0)
            error = WriteAll(fd, data, size);
        return error == 0;
    };
    const bool written = writeBytes(writeAll);
    if (error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec now = {};
        static_cast<void>(sigtimedwait(&brokenPipe, nullptr, &now));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return fail(error);
    if (!written) {
        if (errorText)
            *errorText = CannotWrite(path, QStringLiteral("the writing stopped half-way"));
        return false;
    }
    return true;
}

#else

struct FileStatus
{
};

#endif

// The file at `path` replaced whole through a temporary file beside it, or made; `existing`
// is the file it replaces, when there is one.
bool ReplaceFile(const QString &path, const QString &shownPath, const ByteWriter &writeBytes,
                 const FileStatus *existing, QString *errorText)
{
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = CannotWrite(shownPath, why);
        file.cancelWriting();
        return false;
    };
    // Unbuffered: the blocks are large already, and a buffer's flush would report a short
    // write without the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
#ifdef Q_OS_UNIX
    if (existing) {
        const QString why = KeepOwnerAndMode(file.handle(), *existing);
        if (!why.isEmpty())
            return fail(why);
    }
#else
    static_cast<void>(existing);
#endif
    // A file device may take fewer bytes than offered without reporting an error (a full
    // disk, a size limit); offering the rest then fails with the system's reason.
    const FileByteSink writeAll = [&file](const char *data, qsizetype size) {
        while (size > 0) {
            const qint64 written = file.write(data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    };
    if (!writeBytes(writeAll))
        return fail(file.error() != QFileDevice::NoError
                        ? file.errorString()
                        : QStringLiteral("the writing stopped half-way (nothing was replaced)"));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace

bool SaveWholeFile(const QString &path, const ByteWriter &writeBytes, QString *errorText)
{
#ifdef Q_OS_UNIX
    const Target target = FindTarget(path);
    switch (target.kind) {
    case Target::Kind::Refused:
        if (errorText)
            *errorText = target.refusal;
        return false;
    case Target::Kind::Node:
        return WriteThrough(path, writeBytes, errorText);
    case Target::Kind::RegularFile:
        return ReplaceFile(target.file, path, writeBytes, &target.status, errorText);
    case Target::Kind::NewFile:
        break;
    }
#endif
    return ReplaceFile(path, path, writeBytes, nullptr, errorText);
}

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    return SaveWholeFile(
        path, [&bytes](const FileByteSink &sink) { return sink(bytes.constData(), bytes.size()); },
        errorText);
}
