// What px550ctl writes when the system will not take it: a full disk, a file size limit,
// /dev/full as standard output. Nothing may pass for success, and nothing already there is lost.
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A file that can't be opened also reads as empty bytes, so a comparison between two reads means
// something only once one of them is known not to be empty.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small tmpfs for one test, mounted only when the test runs as root (as CI does).
class SmallDisk
{
public:
    // Without root, or when the mount fails, the folder is an ordinary one on the real disk. A
    // test has to ask Mounted before anything else, or Fill would fill the machine's own disk.
    SmallDisk()
        : dir_(TempPath(QStringLiteral("small-disk")))
    {
        QDir().mkpath(dir_);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", dir_.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        // Unmounts just what this object mounted. MNT_DETACH takes the mount away even while some
        // process still has a file open on it.
        if (mounted_)
            ::umount2(dir_.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    QString Path(const QString &name) const { return dir_ + QLatin1Char('/') + name; }
    // Takes every free block.
    bool Fill() const
    {
        // Unbuffered, so each write goes straight to the system and a full disk shows at that
        // write, not at a later flush.
        QFile filler(Path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        // Ends at the first write that is short or fails. The filler file stays behind after it is
        // closed, and so the space stays taken.
        while (filler.write(block) == block.size()) {
        }
        return filler.error() != QFileDevice::NoError;
    }
    QStringList Files() const { return QDir(dir_).entryList(QDir::Files, QDir::Name); }
    bool MakeReadOnly() const
    {
        // With MS_REMOUNT the kernel ignores the source and the type, hence the null pointers. It
        // refuses while a file on the disk is open for writing, so the writers have to be finished
        // first.
        return ::mount(nullptr, dir_.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QString dir_;
    bool mounted_ = false;
};

TEST(CtlOutputTest, OnAFullDiskTheOldBackupStaysAndTheStreamFailsWithTheUnitStopped)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    SimProcess sim({"--unit", "2:E_SSI"});
    ASSERT_TRUE(sim.Started());
    const QString backup = disk.Path(QStringLiteral("unit2.json"));
    ASSERT_EQ(RunCtl(On(sim.Path(), 2) + QStringList{"backup", "-o", backup}).exitCode, 0);
    const QByteArray old = ReadFile(backup);
    // ReadFile gives empty bytes on failure too, and then the comparison after the second backup
    // would pass with two empty results.
    ASSERT_FALSE(old.isEmpty());
    ASSERT_TRUE(disk.Fill());

    const CtlRun again = RunCtl(On(sim.Path(), 2) + QStringList{"backup", "-o", backup});
    EXPECT_EQ(again.exitCode, 6);
    EXPECT_TRUE(again.err.contains("No space left on device")) << again.err.constData();
    EXPECT_FALSE(again.out.contains("saved")) << again.out.constData();
    // A writer that truncated the old file before writing the new one would have left it empty
    // here.
    EXPECT_EQ(ReadFile(backup), old);
    EXPECT_EQ(disk.Files(), (QStringList{"filler", "unit2.json"})) << "no temporary file left";

    const QString csv = disk.Path(QStringLiteral("run.csv"));
    const CtlRun stream = RunCtl(
        On(sim.Path(), 2) + QStringList{"stream", "--cycle", "100", "--count", "20", "-o", csv});
    EXPECT_EQ(stream.exitCode, 6);
    // The disk has no room even for the header, so the message says that nothing was written
    // instead of giving a number of rows.
    EXPECT_TRUE(stream.err.contains("run.csv: No space left on device; nothing was written"))
        << stream.err.constData();
    ASSERT_TRUE(sim.Sync());
    // The unit goes on sending until it is told to stop, so the stop has to go out after a failed
    // write as well.
    EXPECT_TRUE(LastRequestIsStop(sim.Received()));
}

TEST(CtlOutputTest, ADeviceIsWrittenThroughAndAReadOnlyDiskFailsTheWrite)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    SimProcess sim({"--unit", "2:E_SSI"});
    ASSERT_TRUE(sim.Started());
    // A full device of the test's own: a writer that replaced it would spoil only this folder.
    const QString full = disk.Path(QStringLiteral("full"));
    // Character device 1, 7 is what Linux has as /dev/full: a write to it fails with ENOSPC. mknod
    // needs root, which Mounted has already shown, and the tmpfs was mounted without the flag that
    // forbids devices.
    ASSERT_EQ(::mknod(full.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const CtlRun backup = RunCtl(On(sim.Path(), 2) + QStringList{"backup", "-o", full});
    EXPECT_EQ(backup.exitCode, 6);
    EXPECT_TRUE(backup.err.contains("No space left on device")) << backup.err.constData();
    struct stat status = {};
    // lstat, so that a symbolic link put in place of the device would be seen as a link.
    ASSERT_EQ(::lstat(full.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device is still there";

    // Comes after the device part, because making the node needs a disk that can be written.
    ASSERT_TRUE(disk.MakeReadOnly());
    const QStringList writers[] = {
        {"backup", "-o", disk.Path(QStringLiteral("unit2.json"))},
        {"stream", "--cycle", "100", "--count", "5", "-o", disk.Path(QStringLiteral("run.csv"))}};
    for (const QStringList &command : writers) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CtlRun run = RunCtl(On(sim.Path(), 2) + command);
        EXPECT_EQ(run.exitCode, 6);
        EXPECT_TRUE(run.err.contains("Read-only file system")) << run.err.constData();
    }
    // QDir::System is needed to list the device node at all. The list also shows that neither
    // writer left a file behind.
    EXPECT_EQ(QDir(disk.Path(QString())).entryList(QDir::Files | QDir::System),
              QStringList{QStringLiteral("full")});
}

TEST(CtlOutputTest, AStreamThatHitsAFileLimitKeepsWholeRowsAndSaysWhereItStopped)
{
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("limited.csv"));
    // A file size limit cuts the write that crosses it in the middle of a row.
    const auto limit = [](QProcess &process) {
        // The modifier runs in the child between fork and exec, so the limit binds px550ctl and
        // not the test program. An ignored signal stays ignored across exec; without that, SIGXFSZ
        // would kill the tool before it could see the error.
        process.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit, in bytes. With 480 bytes in the file, a row of 45 would get 20
            // in and then fail with "File too large", so the writer has to take those 20 back.
            const rlimit size{500, 500};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
    };
    const CtlRun run = RunCtl(
        On(sim.Path(), 0) + QStringList{"stream", "--cycle", "100", "--count", "100", "-o", csv},
        20000, limit);
    EXPECT_EQ(run.exitCode, 6);
    const QList<QByteArray> lines = FileLines(csv);
    // The header and at least one row must have fitted, or the cut would not have come in the
    // middle of the data.
    ASSERT_GE(lines.size(), 2);
    // The number expected in the message comes from the file itself: nine lines would be the
    // header and eight rows.
    EXPECT_TRUE(run.err.contains(QStringLiteral("limited.csv: File too large; the file holds the "
                                                "header and the first %1 rows")
                                     .arg(lines.size() - 1)
                                     .toUtf8()))
        << run.err.constData();
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("px550ctl: %1 rows, ").arg(lines.size() - 1).toUtf8()))
        << "the rows counted are the rows written: " << run.err.constData();
    EXPECT_EQ(lines[0], "time,ms,address,count,position,value\r");
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(IsWholeCsvRow(lines[i])) << lines[i].constData();
    EXPECT_TRUE(ReadFile(csv).endsWith("\r\n"));
    ASSERT_TRUE(sim.Sync());
    EXPECT_TRUE(LastRequestIsStop(sim.Received()));
    // With 100 rows asked for, fewer position frames mean that the stream ended early.
    EXPECT_LT(StreamFrames(sim.Sent()), 100u) << "stopped at the failure, not at the count";
}

TEST(CtlOutputTest, AStandardOutputThatTakesNothingFailsTheRun)
{
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const auto toFull = [](QProcess &process) {
        // The child writes straight to the device, so run.out stays empty and stderr is the one
        // place left to report the failure.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    };
    // Short output can sit in a buffer and fail only when it is flushed, so a tool that didn't
    // check the flush would exit with 0 on most of these. A new command that prints something
    // belongs in this list.
    const QStringList commands[] = {{"info"},
                                    {"get", "DIR"},
                                    {"backup"},
                                    {"stream", "--cycle", "100", "--count", "5"},
                                    {"params"},
                                    {"params", "--markdown"},
                                    {"params", "--json"},
                                    {"ports"},
                                    {"ports", "--json"}};
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CtlRun run = RunCtl(On(sim.Path(), 0) + command, 20000, toFull);
        EXPECT_EQ(run.exitCode, 6);
        EXPECT_TRUE(run.err.contains("standard output: No space left on device"))
            << run.err.constData();
    }
    // The params and ports runs after the stream send the unit nothing, so the stop is still the
    // last request on record.
    ASSERT_TRUE(sim.Sync());
    EXPECT_TRUE(LastRequestIsStop(sim.Received())) << "the stream was stopped";
}

} // namespace
