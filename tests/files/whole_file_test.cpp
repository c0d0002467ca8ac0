// The one whole-file writer: a file is replaced whole or not at all.
#include "files/whole_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(WholeFile, ReplacesAFileOrKeepsItAndNamesThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("unit.json"));
    QString error;
    ASSERT_TRUE(SaveWholeFile(path, QByteArray("first"), &error)) << error.toStdString();
    ASSERT_TRUE(SaveWholeFile(path, QByteArray("second"), &error)) << error.toStdString();
    EXPECT_EQ(Contents(path), "second");

    // A writer that gives up half-way leaves the earlier file as it was.
    const bool saved = SaveWholeFile(
        path, [](const FileByteSink &sink) { return sink("half", 4) && false; }, &error);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Contents(path), "second");
    EXPECT_TRUE(error.contains(path)) << error.toStdString();

    // Where nothing can be written, the reason names the path.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/unit.json"));
    EXPECT_FALSE(SaveWholeFile(nowhere, QByteArray("x"), &error));
    EXPECT_TRUE(error.startsWith(nowhere)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
}

} // namespace
