// The unit started by hand in a terminal, as the walk-through does: put in the background of
// an interactive shell, it must keep answering while the shell owns the terminal.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SimTerminal, BackgroundedFromAnInteractiveShellItIsNotStoppedAndAScanFindsIt)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    ASSERT_FALSE(script.isEmpty()) << "script (bsdutils) gives the shell a terminal";
    ASSERT_FALSE(bash.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("line"));

    // An interactive shell puts a background job in a process group of its own, which the
    // terminal stops when it reads the terminal (or, with tostop, writes to it). The unit is
    // tied to the shell only so that a failing run leaves nothing behind.
    const QString session =
        QStringLiteral("stty tostop\n"
                       "%1 --exit-with-parent --link %2 --unit 4:E_SSI --unit 9:E_SSI &\n"
                       "for i in $(seq 200); do [ -e %2 ] && break; sleep 0.05; done\n"
                       "%3 --port %2 scan\n"
                       "echo \"scan exit $?\"\n"
                       "jobs\n"
                       "kill $!\n"
                       "wait\n")
            .arg(QStringLiteral(PX550_SIM_PATH), link, QStringLiteral(PX550CTL_PATH));
    const QString shell = bash + QStringLiteral(" --norc --noprofile -i -c '") + session + "'";

    QProcess terminal;
    terminal.start(script, {QStringLiteral("-qec"), shell, QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    if (!terminal.waitForFinished(30000))
        terminal.kill();
    const QString seen = QString::fromLocal8Bit(terminal.readAllStandardOutput());
    EXPECT_TRUE(seen.contains(QStringLiteral("scan exit 0"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("04  E_SSI"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("09  E_SSI"))) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("Stopped"))) << seen.toStdString();
}

} // namespace
