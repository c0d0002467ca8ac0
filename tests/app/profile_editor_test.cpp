// The profile editor without a unit: values checked as they are typed, a file saved whole that
// px550ctl reads; px550 --edit-profile.
#include "app/profile_editor.h"
#include "tests/app/window_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out, err;
};

ProgramRun RunProgram(const char *program, const QStringList &arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    ProgramRun run;
    if (!process.waitForFinished(20000)) {
        ADD_FAILURE() << program << " did not end";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ProgramRun Diff(const SimProcess &sim, int address, const QString &profile)
{
    return RunProgram(PX550CTL_PATH, {"--port", QString::fromStdString(sim.Path()), "--address",
                                      QString::number(address), "diff", profile});
}

QSet<QByteArray> LineSet(const QByteArray &text)
{
    QSet<QByteArray> lines;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            lines.insert(line);
    return lines;
}

// Types `text` into the line edit as the operator does: select what is there, type over it.
void TypeOver(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

class ProfileEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { KeepHistoryOfTests(); }

    QTemporaryDir dir;
    QStringList errors; // what the editor's error box would have shown
};

TEST_F(ProfileEditorTest, RefusesAValueOutOfRangeAndSavesAFileThatDiffReads)
{
    SimProcess sim({"--unit", "3:E_SSI"});
    ASSERT_TRUE(sim.Started());
    const QString path = dir.filePath("unit3.json");
    const ProgramRun backup =
        RunProgram(PX550CTL_PATH, {"--port", QString::fromStdString(sim.Path()), "--address", "3",
                                   "backup", "-o", path});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.constData();
    const QByteArray original = ReadFile(path);

    ProfileEditor editor;
    editor.ShowErrorBox = [&](const QString &text) { errors << text; };
    ASSERT_TRUE(editor.OpenFile(path));
    editor.show();
    auto *status = Find<QLabel>(editor, "profileEditorStatus");
    auto *ppr = Find<QLineEdit>(editor, "profileValuePPR");
    EXPECT_EQ(ppr->text(), "4096");

    // Zero pulses per turn: told and marked while typed, and not saved.
    TypeOver(ppr, "0");
    EXPECT_TRUE(status->text().startsWith("PPR: \"0\" out of range 1..2147483647"))
        << status->text().toStdString();
    EXPECT_FALSE(ppr->styleSheet().isEmpty()) << "the value is marked";
    Click(editor, "saveProfileButton");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("PPR: \"0\" out of range") && errors[0].contains("not saved"))
        << errors[0].toStdString();
    EXPECT_EQ(ReadFile(path), original) << "the file stays as it was";

    // A list's text and a signed number are taken; the corrected value too.
    TypeOver(ppr, "2048");
    EXPECT_TRUE(ppr->styleSheet().isEmpty());
    auto *direction = Find<QComboBox>(editor, "profileValueDIR");
    direction->setCurrentIndex(direction->findText("Down"));
    TypeOver(Find<QLineEdit>(editor, "profileValueREF"), "-250");
    Click(editor, "saveProfileButton");
    EXPECT_EQ(errors.size(), 1) << errors.last().toStdString();
    EXPECT_FALSE(editor.Modified());

    // The unit still holds what the backup took: diff names exactly the three edits.
    const ProgramRun diff = Diff(sim, 3, path);
    EXPECT_EQ(diff.exitCode, 1) << diff.err.constData();
    EXPECT_EQ(LineSet(diff.out),
              (QSet<QByteArray>{"PPR: file 2048, unit 4096", "DIR: file Down, unit Up",
                                "REF: file -250, unit 0"}))
        << diff.out.constData();
}

TEST_F(ProfileEditorTest, ANewProfileHasTheTypeAskedAndTheValuesOfANewUnit)
{
    SimProcess sim({"--unit", "0:M_Incr"}); // a unit as it leaves the factory
    ASSERT_TRUE(sim.Started());
    const QString path = dir.filePath("new.json");
    QString error;
    int asked = 0;
    const auto editor = OpenProfileEditor(
        path,
        [&]() -> std::optional<int> {
            ++asked;
            return M_Incr;
        },
        &error);
    ASSERT_TRUE(editor) << error.toStdString();
    EXPECT_EQ(asked, 1);
    editor->ShowErrorBox = [&](const QString &text) { errors << text; };
    editor->show();
    EXPECT_EQ(Find<QComboBox>(*editor, "profileTypeBox")->currentText(), "M_Incr");
    EXPECT_TRUE(editor->Modified()) << "nothing on disk yet";
    Find<QSpinBox>(*editor, "profileAddressBox")->setValue(0);
    Click(*editor, "saveProfileButton"); // to the path it was opened for
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    const ProgramRun diff = Diff(sim, 0, path);
    EXPECT_EQ(diff.exitCode, 0) << diff.out.constData() << diff.err.constData();
    EXPECT_TRUE(diff.out.isEmpty()) << diff.out.constData();

    // Opened again, the file is no new profile: no type is asked.
    const auto again = OpenProfileEditor(
        path,
        [&]() -> std::optional<int> {
            ++asked;
            return E_SSI;
        },
        &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Find<QComboBox>(*again, "profileTypeBox")->currentText(), "M_Incr");
}

TEST(EditProfileOptionTest, AFileThatIsNoProfileOrNoFileIsRefused)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": \"px550-unit-profile\",");
    file.close();
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"--edit-profile", dir.path()}, "is a directory"},
        {{"--edit-profile", broken}, "broken.json: line 1"},
        {{"--edit-profile"}, "--edit-profile needs a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run =
            RunProgram(PX550_PATH, QStringList{"-platform", "offscreen"} + c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
}

} // namespace
