// The window's writes in the change history: a row's set, a position reset and a profile's
// apply with a reason, against the virtual unit; read back by px550ctl history and shown and
// exported by the History dialog.
#include "app/history_dialog.h"
#include "app/profile_dialog.h"
#include "tests/app/window_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>

namespace {

// Reads the records of address 4 through a separate px550ctl process, so they come from the store
// on disk and not from the window's memory. If the output is not JSON the result is an empty
// array, and the caller's size check then fails. The checks here are EXPECT because ASSERT cannot
// be used in a function that returns a value.
QJsonArray CtlHistory(const QString &store)
{
    QProcess ctl;
    ctl.start(QStringLiteral(PX550CTL_PATH),
              {"--history-db", store, "history", "--address", "4", "--json"});
    EXPECT_TRUE(ctl.waitForFinished(20000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(ctl.readAllStandardOutput()).array();
}

class HistoryWindowTest : public SimWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = dir.filePath(QStringLiteral("history.sqlite"));
        // Set before the base set-up, so the window does not see the user's own history. The
        // second test replaces the value later, before StartOnSim.
        qputenv("PX550_HISTORY_DB", store.toLocal8Bit());
        SimWindowTest::SetUp();
    }
    void TearDown() override
    {
        // The base goes first, while the variable still names this store. The directory is removed
        // only when the fixture is destroyed, after TearDown.
        SimWindowTest::TearDown();
        qunsetenv("PX550_HISTORY_DB");
    }
    QTemporaryDir dir;
    QString store;
};

TEST_F(HistoryWindowTest, WritesFromTheWindowAreInTheHistoryAndTheDialogShowsAndExportsThem)
{
    // Unit 4 starts with PPR 1024 and unit 6 with DIR 1, so unit 6's profile changes both PPR and
    // DIR when applied to unit 4.
    StartOnSim({"--unit", "4:E_SSI", "--unit", "6:E_SSI", "--param", "4:PPR=1024", "--param",
                "6:DIR=1", "--still"});
    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    addressBox->setEditText("04");
    Click(*window, "addressReadButton"); // selects E_SSI as the unit reports it
    Click(RowControl<QPushButton>(*window, RowId::PPr, "ReadButton"));
    RowControl<QLineEdit>(*window, RowId::PPr, "Editor")->setText("2048");
    Click(RowControl<QPushButton>(*window, RowId::PPr, "SetButton"));
    Click(*window, "positionResetButton");

    // A profile of unit 6 applied to unit 4, with a reason.
    const QString profile = dir.filePath(QStringLiteral("unit6.json"));
    addressBox->setEditText("06");
    // Until the dialog exists the step returns false and is tried again at the next tick.
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        // The replaced callback returns a fixed path, so no file chooser opens and waits for a
        // user.
        dialog->SaveFileDialog = [&] { return profile; };
        Click(dialog->SaveButton);
        Click(dialog->CloseButton);
        return true;
    });
    Click(*window, "profileButton");
    addressBox->setEditText("04");
    WhileModal([&] {
        auto *dialog = window->findChild<ProfileDialog *>();
        if (!dialog)
            return false;
        dialog->OpenFileDialog = [&] { return profile; };
        Click(dialog->LoadButton);
        // The reason has to be entered before Apply, which records it with both changed
        // parameters.
        dialog->ReasonEdit->setText("same as unit 6");
        Click(dialog->ApplyButton);
        Click(dialog->CloseButton);
        return true;
    });
    Click(*window, "profileButton");
    // px550ctl reads the store next, so the window's pending records must be written by now.
    ASSERT_TRUE(window->FlushHistory());

    // code, before, sent, outcome, reason: as the virtual unit held them and the window sent.
    const std::vector<std::array<QJsonValue, 5>> expected{
        {"PPR", "1024", "2048", "set", ""},
        {"ZERO", QJsonValue(), QJsonValue(), "set", ""},
        {"PPR", "2048", "4096", "verified", "same as unit 6"}, // unit 6 has the default
        {"DIR", "Up", "Down", "verified", "same as unit 6"},
    };
    const QJsonArray rows = CtlHistory(store);
    // Fatal, because the loop below indexes the rows by the expected count.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()))
        << QJsonDocument(rows).toJson().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(i);
        EXPECT_EQ(row["code"], expected[i][0]);
        // The position reset expects null here. A missing key would read as undefined, which is
        // not equal to null, so px550ctl has to print the key.
        EXPECT_EQ(row["before"], expected[i][1]);
        EXPECT_EQ(row["sent"], expected[i][2]);
        EXPECT_EQ(row["outcome"], expected[i][3]);
        EXPECT_EQ(row["reason"], expected[i][4]);
        EXPECT_EQ(row["deviceType"].toString(), QStringLiteral("E_SSI"));
        EXPECT_TRUE(row["program"].toString().startsWith(QLatin1String("px550 ")));
        EXPECT_EQ(row["line"].toString(), QString::fromStdString(sim->Path()));
    }

    // The dialog: filtered to PPR, then exported.
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    // Minus one tells a dialog that was never reached from a table with no rows.
    int shown = -1;
    WhileModal([&] {
        auto *dialog = window->findChild<HistoryDialog *>();
        if (!dialog)
            return false;
        dialog->CodeFilter->setText("PPR");
        Click(dialog->ShowButton);
        shown = dialog->Table->rowCount();
        dialog->SaveFileDialog = [&] { return csv; };
        Click(dialog->ExportButton);
        Click(dialog->CloseButton);
        return true;
    });
    Click(*window, "historyButton");
    // Unit 4 has four records, and two of them are for PPR: 1024 to 2048, then 2048 to 4096.
    EXPECT_EQ(shown, 2);
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = exported.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // header, two rows, the end
    EXPECT_TRUE(lines[0].startsWith("time,user,host,program,line,address"));
    EXPECT_TRUE(lines[2].contains(",PPR,2048,4096,4096,verified,same as unit 6"))
        << lines[2].toStdString();
}

TEST_F(HistoryWindowTest, AStoreThatIsAwayIsToldOnceAndTheSetsGoOn)
{
    // A path below a plain file cannot be created, so the store fails to open whatever rights the
    // user has.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("PX550_HISTORY_DB", dir.filePath(QStringLiteral("file/history.sqlite")).toLocal8Bit());
    StartOnSim({"--unit", "0:E_SSI"});
    Click(*window, "addressReadButton");
    for (const char *value : {"100", "200"}) {
        RowControl<QLineEdit>(*window, RowId::PPr, "Editor")->setText(value);
        Click(RowControl<QPushButton>(*window, RowId::PPr, "SetButton"));
        EXPECT_EQ(RowCircle(*window, RowId::PPr), QColor(Qt::green));
        // Flushing after each set makes the recorder meet the bad store twice, yet one message box
        // is expected below. The flush must report success even though nothing can be stored.
        ASSERT_TRUE(window->FlushHistory());
    }
    QCoreApplication::processEvents(); // the recorder's word reaches the window
    EXPECT_EQ(window->findChildren<QMessageBox *>("historyProblemBox").size(), 1);
}

} // namespace
