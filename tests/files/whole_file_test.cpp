// The one whole-file writer: a file is replaced whole or not at all, and what is not a regular
// file is never replaced.
#include "files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Uses lstat, which describes a link itself and not what it points to; with stat a link replaced
// by a regular file would look the same as before. When the call fails the mode is 0, which
// matches none of the S_IS checks.
struct stat LinkStatus(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_mode = 0; // gone
    return status;
}

QString LinkTarget(const QString &path)
{
    char to[4096];
    // readlink adds no terminating NUL, so the size it returns has to bound the text.
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), to, sizeof to);
    return size > 0 ? QFile::decodeName(QByteArray(to, size)) : QString();
}

// The target is stored as given: a relative one is resolved from the folder of the link, not from
// the working directory.
bool Link(const QString &to, const QString &link)
{
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()) == 0;
}

// The effective user is what the kernel goes by when it allows chown and mknod.
bool AsRoot()
{
    return ::geteuid() == 0;
}

// Someone else's: who a file must still belong to after root replaced it.
constexpr uid_t OtherUser = 4321;
constexpr gid_t OtherGroup = 4322;

// A private file of mode 0640, someone else's when we are root.
bool MakeVictim(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("old") != 3)
        return false;
    // Closed first, so that the old contents are on disk before the writer under test meets the
    // file.
    file.close();
    // An explicit chmod gives exactly 0640 whatever the umask; the mode at creation would depend
    // on it.
    return ::chmod(native.constData(), 0640) == 0 &&
           (!AsRoot() || ::chown(native.constData(), OtherUser, OtherGroup) == 0);
}

void ExpectVictimReplaced(const QString &path)
{
    const struct stat status = LinkStatus(path);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so an extra bit fails too.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (AsRoot()) { // only root can give a file away
        EXPECT_EQ(status.st_uid, OtherUser);
        EXPECT_EQ(status.st_gid, OtherGroup);
    }
    EXPECT_EQ(Contents(path), "new");
}

// A device of our own (full or null), made where a broken writer could only spoil the test's
// folder; the system's own when we may not make one.
QString Device(const QString &dir, const char *name, unsigned minor)
{
    const QString own = dir + QLatin1Char('/') + QLatin1String(name);
    // mknod can be refused even to root, for instance in a container, so its result decides and
    // not the user alone.
    if (AsRoot() &&
        ::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
        return own;
    return QStringLiteral("/dev/") + QLatin1String(name);
}

// Compares the device number as well as the type, so another character device in the same place
// would not pass. Major 1 holds the Linux memory devices, among them null with minor 3 and full
// with minor 7.
void ExpectDevice(const QString &path, unsigned minor)
{
    const struct stat status = LinkStatus(path);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the node is still there";
    EXPECT_EQ(status.st_rdev, makedev(1, minor));
}

// One kind of target: how to make it, what the writer must answer and what must be on disk
// afterwards. An empty path from make means that the setup failed.
struct TargetCase
{
    const char *name;
    // Makes the target in `dir`; the path handed to the writer.
    std::function<QString(const QString &dir)> make;
    bool saved;
    const char *errorPart; // of the reason when not saved
    // The file system afterwards.
    std::function<void(const QString &dir, const QString &path)> check;
};

TEST(WholeFile, WritesEachKindOfTargetWithoutReplacingWhatIsNotARegularFile)
{
    const TargetCase cases[] = {
        {"a regular file keeps its owner and mode",
         [](const QString &dir) {
             const QString path = dir + QStringLiteral("/unit.json");
             return MakeVictim(path) ? path : QString();
         },
         true, "", [](const QString &, const QString &path) { ExpectVictimReplaced(path); }},
        {"a link to a regular file in another folder stays a link",
         [](const QString &dir) {
             // The real file lies in a subfolder, so a writer that puts its new file beside the
             // link and not beside the target would show.
             QDir().mkpath(dir + QStringLiteral("/real"));
             const QString link = dir + QStringLiteral("/unit.json");
             const bool made = MakeVictim(dir + QStringLiteral("/real/victim")) &&
                               Link(QStringLiteral("real/victim"), link);
             return made ? link : QString();
         },
         true, "",
         [](const QString &dir, const QString &path) {
             EXPECT_TRUE(S_ISLNK(LinkStatus(path).st_mode));
             EXPECT_EQ(LinkTarget(path), QStringLiteral("real/victim"));
             ExpectVictimReplaced(dir + QStringLiteral("/real/victim"));
             // Hidden files are listed too, so a temporary file left behind in the target's folder
             // fails the case.
             EXPECT_EQ(QDir(dir + QStringLiteral("/real")).entryList(QDir::Files | QDir::Hidden),
                       QStringList{QStringLiteral("victim")});
         }},
        {"a dangling link",
         [](const QString &dir) {
             const QString link = dir + QStringLiteral("/unit.json");
             return Link(dir + QStringLiteral("/gone"), link) ? link : QString();
         },
         false, "which does not exist",
         [](const QString &dir, const QString &path) {
             EXPECT_TRUE(S_ISLNK(LinkStatus(path).st_mode));
             // The writer must not create the missing target by writing through the link.
             EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/gone")));
         }},
        {"a directory",
         [](const QString &dir) {
             const QString folder = dir + QStringLiteral("/unit.json");
             return QDir().mkdir(folder) ? folder : QString();
         },
         false, ": it is a directory",
         [](const QString &, const QString &path) {
             EXPECT_TRUE(S_ISDIR(LinkStatus(path).st_mode));
             // The folder must also be empty, hidden entries included: a refused write leaves
             // nothing inside.
             EXPECT_TRUE(
                 QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
         }},
        {"a full device", [](const QString &dir) { return Device(dir, "full", 7); }, false,
         ": No space left on device",
         [](const QString &, const QString &path) { ExpectDevice(path, 7); }},
        {"a null device", [](const QString &dir) { return Device(dir, "null", 3); }, true, "",
         [](const QString &, const QString &path) { ExpectDevice(path, 3); }},
        {"a link to a full device",
         [](const QString &dir) {
             const QString link = dir + QStringLiteral("/unit.json");
             return Link(Device(dir, "full", 7), link) ? link : QString();
         },
         false, ": No space left on device",
         [](const QString &, const QString &path) {
             EXPECT_TRUE(S_ISLNK(LinkStatus(path).st_mode));
             // Device returns an absolute path, so the text of the link can be used as it stands,
             // both for a node in the test's folder and for the one in /dev.
             ExpectDevice(LinkTarget(path), 7);
         }},
    };
    for (const TargetCase &target : cases) {
        SCOPED_TRACE(target.name);
        // A folder of its own for each case, because several of them use the name unit.json.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = target.make(dir.path());
        // Stops at a failed setup, which would otherwise look like a fault of the writer.
        ASSERT_FALSE(path.isEmpty());
        QString error;
        EXPECT_EQ(SaveWholeFile(path, QByteArray("new"), &error), target.saved)
            << error.toStdString();
        if (!target.saved) {
            // The message names the path handed in, even where that is a link and the trouble lies
            // with its target.
            EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write %1").arg(path)))
                << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(target.errorPart))) << error.toStdString();
        }
        // Runs for refused writes as well; what they leave untouched matters as much as the error.
        target.check(dir.path(), path);
    }
}

TEST(WholeFile, AFifoIsWrittenThroughToItsReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pipe"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // The reader's own name of the FIFO, still there should a writer replace the first.
    const QByteArray readerSide = QFile::encodeName(dir.filePath(QStringLiteral("reader-side")));
    // A hard link is a second name of the same FIFO, so it stays valid if a rename puts a regular
    // file at the first name.
    ASSERT_EQ(::link(native.constData(), readerSide.constData()), 0);
    QByteArray received;
    // The reader needs its own thread: opening a FIFO blocks until the other end is opened, and a
    // write beyond the pipe's capacity waits until someone reads.
    std::thread reader([&readerSide, &received] {
        const int fd = ::open(readerSide.constData(), O_RDONLY);
        char buffer[4096];
        ssize_t size = 0;
        // read returns 0 once the last writer has closed its end, which ends the loop.
        while (fd >= 0 && (size = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, size);
        if (fd >= 0)
            ::close(fd);
    });
    // Larger than a pipe holds at once.
    const QByteArray bytes(200000, 'p');
    QString error;
    const bool saved = SaveWholeFile(path, bytes, &error);
    // Lets the reader go should the writer never have opened the FIFO.
    const int release = ::open(readerSide.constData(), O_WRONLY | O_NONBLOCK);
    // The open fails when the reader has already finished, as a FIFO without a reader refuses a
    // non-blocking writer. When it succeeds, closing it at once gives the reader its end of file.
    if (release >= 0)
        ::close(release);
    // The join must come before the checks: it makes the received bytes complete and ends the
    // thread's use of the local variables.
    reader.join();
    EXPECT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(received, bytes);
    // The name still leads to a FIFO, so the bytes went through it and no regular file took its
    // place.
    EXPECT_TRUE(S_ISFIFO(LinkStatus(path).st_mode));
}

TEST(WholeFile, AFailedWriteKeepsTheEarlierFileAndNamesThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("unit.json"));
    QString error;
    ASSERT_TRUE(SaveWholeFile(path, QByteArray("first"), &error)) << error.toStdString();
    // The first save creates the file, the second replaces an existing one; both paths have to
    // work before the failing write is tried.
    ASSERT_TRUE(SaveWholeFile(path, QByteArray("second"), &error)) << error.toStdString();
    EXPECT_EQ(Contents(path), "second");

    // A writer that gives up half-way leaves the earlier file as it was.
    const bool saved = SaveWholeFile(
        path, [](const FileByteSink &sink) { return sink("half", 4) && false; }, &error);
    // The callback hands over four bytes and then returns false whatever the sink answered, so the
    // failure comes from the callback and not from the disk.
    EXPECT_FALSE(saved);
    EXPECT_EQ(Contents(path), "second");
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The half-written data must not stay behind under another name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("unit.json")});

    // Where nothing can be written, the reason names the path.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/unit.json"));
    EXPECT_FALSE(SaveWholeFile(nowhere, QByteArray("x"), &error));
    EXPECT_TRUE(error.contains(nowhere)) << error.toStdString();
    // The missing folders are not created on the way.
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
