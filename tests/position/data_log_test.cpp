#include "position/data_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(DataLog, EveryLineEndsWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Position_list.txt");
    QString error;
    const struct
    {
        const char *memo;
        QByteArray file;
    } cases[] = {
        {"0.25\n-1,500\ntyped by hand", "0.25\r\n-1,500\r\ntyped by hand\r\n"},
        {"0.25\n-1,500\n", "0.25\r\n-1,500\r\n"}, // a final line break ends the last line
        {"\n", "\r\n"},                           // one empty line
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {"", ""}, // an empty list replaces the file with an empty one
        {"\n\n", "\r\n\r\n"},
        // Other than ASCII: the system's 8-bit encoding (UTF-8 here), line by line.
        {"1,5 \xc2\xb5m\n\xe2\x80\x8f\xd7\x90\n\xf0\x9f\x98\x80",
         "1,5 \xc2\xb5m\r\n\xe2\x80\x8f\xd7\x90\r\n\xf0\x9f\x98\x80\r\n"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(SavePositionList(path, QString::fromUtf8(c.memo), &error)) << c.memo;
        EXPECT_EQ(ReadAll(path), c.file) << c.memo;
    }
}

TEST(DataLog, AFailedWriteKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QString error;
    ASSERT_TRUE(SavePositionList(path, "old", &error));

    // The write runs out of room half-way: a file-size limit works even for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QString::number(i);
    const bool saved_ok = SavePositionList(path, many.join('\n'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(saved_ok);
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString(); // the system's reason
    EXPECT_EQ(ReadAll(path), QByteArray("old\r\n"));
}

// A small tmpfs mounted over a temporary folder for one test, when the system lets us.
class SmallDisk
{
public:
    explicit SmallDisk(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", qPrintable(dir_.path()), "tmpfs", 0, options.constData()) == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(qPrintable(dir_.path()), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string &Why() const { return why_; }
    QString FilePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string why_;
};

TEST(DataLog, AFullDiskIsReportedWithTheSystemsReason)
{
    SmallDisk disk("64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted here (" << disk.Why() << ")";
    const QString path = disk.FilePath("list.txt");
    QString error;
    ASSERT_TRUE(SavePositionList(path, "old", &error)) << error.toStdString();

    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QString::number(i * 0.001, 'f', 3);
    EXPECT_FALSE(SavePositionList(path, many.join('\n'), &error));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_EQ(ReadAll(path), QByteArray("old\r\n"));
    // The temporary file went with the failed save: the disk takes the next, smaller list.
    EXPECT_TRUE(SavePositionList(path, many.mid(0, 100).join('\n'), &error)) << error.toStdString();
}

TEST(DataLog, ALongListIsWrittenWholeAcrossItsBlocks)
{
    // Lines of every length around the writer's blocks, one of them long and not ASCII.
    QStringList lines;
    QByteArray expected;
    for (int i = 0; i < 40000; ++i) {
        const QString line = i == 20000 ? QString(70000, QChar(0x00b5)) : QString::number(i);
        lines << line;
        expected += line.toUtf8() + "\r\n";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    QString error;
    ASSERT_TRUE(SavePositionList(path, lines.join('\n') + '\n', &error));
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(DataLog, AMissingFolderIsAnError)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(SavePositionList(dir.filePath("no/such/folder/list.txt"), "1", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
