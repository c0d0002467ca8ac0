// The main window on a line the running gateway lends (px550://): the same texts and frames as
// on a port of its own, a token asked once and kept in memory only, a wrong one refused.
#include "app/remembered_choices.h"
#include "tests/app/window_fixture.h"
#include "tests/gateway/gateway_fixture.h"

#include <QApplication>
#include <QFile>
#include <QSettings>

namespace {

const std::string Prefix = "plant";

class LentWindowTest : public GatewayFixtureUnder<Prefix>
{
protected:
    void SetUp() override
    {
        KeepHistoryOfTests();
        qunsetenv("PX550_TOKEN_FILE"); // the window asks
        GatewayFixture::SetUp();
        const QString tokens = Write("tokens", "tech s3cret-token-of-the-tech\n");
        gateway = std::make_unique<GatewayProcess>(
            OnLines({{"press", sim.Path(), "0,5"}},
                    {"--every", "50", "--lend", "127.0.0.1:0", "--lend-token-file", tokens}));
        url = LentUrl(*gateway, QStringLiteral("press"));
        ASSERT_FALSE(url.isEmpty()) << gateway->Log().toStdString();
        // The operator answers the token dialog whenever it shows.
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("lentTokenDialog"))
                return;
            auto *edit = Find<QLineEdit>(*dialog, "lentTokenEdit");
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText(typedToken);
            ++asked;
            Click(*dialog, "lentTokenOkButton");
        });
        answerer.start();
    }

    // START on `port`, address 05 read, the monitor shown, read all, then a position asked of
    // an address nobody has: what the status log and the monitor show, and every row's value.
    static std::string ReadAll(MainWindow &window, const QString &port)
    {
        window.PresetPort(port);
        Click(window, "startButton");
        Find<QComboBox>(window, "addressBox")->setEditText(QStringLiteral("05"));
        Click(window, "monitorButton");
        Click(window, "addressReadButton");
        Click(window, "readAllButton");
        // Nobody at 09: the failure as the link words it.
        Find<QComboBox>(window, "addressBox")->setEditText(QStringLiteral("09"));
        Click(window, "positionReadButton");
        QStringList shown = StatusLines(window) + TraceLines(window);
        for (const QLabel *label : window.findChildren<QLabel *>())
            if (label->objectName().endsWith(QLatin1String("Value")))
                shown << label->objectName() + QLatin1Char('=') + label->text();
        return shown.join(QLatin1Char('\n')).toStdString();
    }

    // Waits for `text` in the gateway's log while the window's events run (its messages to the
    // gateway go out from its event loop).
    bool GatewayLogs(const QString &text)
    {
        QElapsedTimer waited;
        waited.start();
        while (!gateway->Log().contains(text) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return gateway->Log().contains(text);
    }

    SimProcess &sim = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_SSI", "--still"});
    QString url;
    std::unique_ptr<GatewayProcess> gateway;
    QTimer answerer;
    QString typedToken = QStringLiteral("s3cret-token-of-the-tech");
    int asked = 0;
    QtSerialDriver driver; // before the windows, which use it until they go
};

TEST_F(LentWindowTest, ReadAllShowsWhatAPortOfItsOwnShows)
{
    SimProcess local({"--unit", "5:E_SSI", "--still"});
    ASSERT_TRUE(local.Started());
    MainWindow onPort(&driver);
    const std::string expected = ReadAll(onPort, QString::fromStdString(local.Path()));
    ASSERT_EQ(StatusLines(onPort).first(), QStringLiteral("Serial port active"));
    ASSERT_GT(TraceLines(onPort).size(), 10) << "frames of the read-all were traced";

    MainWindow onLent(&driver);
    const std::string lent = ReadAll(onLent, url);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lent, expected);
    EXPECT_TRUE(gateway->Running());
}

TEST_F(LentWindowTest, AStreamHoldsTheLineUntilItsStop)
{
    MainWindow window(&driver);
    window.PresetPort(url);
    Click(window, "startButton");
    Find<QComboBox>(window, "addressBox")->setEditText(QStringLiteral("05"));
    Click(window, "addressReadButton"); // its type, as the operator does first
    Find<QLineEdit>(window, "cycleTimeEdit")->setText(QStringLiteral("100"));
    Click(window, "cyclicStartButton");
    const auto positions = [&] { return TextLines(Find<QPlainTextEdit>(window, "positionList")); };
    QElapsedTimer waited;
    waited.start();
    while (positions().size() < 5 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GE(positions().size(), 5) << StatusLines(window).join('\n').toStdString();
    EXPECT_TRUE(GatewayLogs(QStringLiteral("its polls wait"))) << gateway->Log().toStdString();
    Click(window, "cyclicStopButton");
    EXPECT_FALSE(AcquisitionTimer(window)->isActive());
    EXPECT_TRUE(StatusLines(window).contains(QStringLiteral("Stop Cyclic Time\t...   OK")))
        << StatusLines(window).join('\n').toStdString();
    EXPECT_TRUE(GatewayLogs(QStringLiteral("back to its polls"))) << gateway->Log().toStdString();
}

TEST_F(LentWindowTest, WrongTokenIsRefusedSendsNothingAndIsAskedForAgain)
{
    const QString settings = dir.filePath(QStringLiteral("px550.conf"));
    MainWindow window(&driver);
    window.RememberChoices(std::make_unique<RememberedChoices>(
        std::make_unique<QSettings>(settings, QSettings::IniFormat)));
    // The polls have settled to positions alone.
    ASSERT_TRUE(sim.WaitForReceived(20, 5000));
    const std::size_t before = sim.Received().size();

    typedToken = QStringLiteral("not-the-token-at-all");
    window.PresetPort(url);
    Click(window, "startButton");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(StatusLines(window),
              QStringList({QStringLiteral("Serial port error"),
                           url + QStringLiteral(": the gateway refused us: the token is not one "
                                                "this gateway knows")}));
    EXPECT_FALSE(Find(window, "deviceTypeGroup")->isEnabled());
    ASSERT_TRUE(gateway->WaitForLog(QStringLiteral("presented a wrong token; refused"), 5000));
    for (const std::string &command : CommandsRead(sim, before))
        EXPECT_EQ(command, "TPOS") << "nothing but the polls reached the line";

    typedToken = QStringLiteral("s3cret-token-of-the-tech");
    Click(window, "startButton");
    EXPECT_EQ(asked, 2) << "the refused token was forgotten";
    EXPECT_EQ(StatusLines(window), QStringList({QStringLiteral("Serial port active")}));
    Click(window, "closeButton");
    Click(window, "startButton");
    EXPECT_EQ(asked, 2) << "kept in memory once given";
    EXPECT_EQ(StatusLines(window), QStringList({QStringLiteral("Serial port active")}));

    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains(url.toUtf8())) << stored.toStdString();
    EXPECT_FALSE(stored.contains("s3cret")) << "the token is never stored";
}

} // namespace
