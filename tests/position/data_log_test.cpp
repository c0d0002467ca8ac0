#include "data_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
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
    ASSERT_TRUE(SavePositionList(path, {"0.25", "-1,500", "typed by hand"}, &error));
    EXPECT_EQ(ReadAll(path), QByteArray("0.25\r\n-1,500\r\ntyped by hand\r\n"));
    ASSERT_TRUE(SavePositionList(path, {}, &error));
    EXPECT_EQ(ReadAll(path), QByteArray()) << "an empty list replaces the file with an empty one";
}

TEST(DataLog, AFailedWriteKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QString error;
    ASSERT_TRUE(SavePositionList(path, {"old"}, &error));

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
    const bool saved_ok = SavePositionList(path, many, &error);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("old\r\n"));
}

TEST(DataLog, AMissingFolderIsAnError)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(SavePositionList(dir.filePath("no/such/folder/list.txt"), {"1"}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
