#include "position/data_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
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
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("old\r\n"));
}

TEST(DataLog, AMissingFolderIsAnError)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(SavePositionList(dir.filePath("no/such/folder/list.txt"), "1", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
