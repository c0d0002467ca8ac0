/*
 * Drives the window's START, CLOSE and EXIT buttons and its hidden test command, and checks the
 * status lines, the state of the port and which control groups are enabled. The window tests run
 * on a fake driver whose failures and replies the test sets and whose settings and frames it reads
 * back; the last one uses the simulated line instead. The helpers list the control groups in one
 * fixed order, so a whole enabled state can be compared with StartStates.
 */
#include "params/entry_text.h"
#include "tests/app/window_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <algorithm>

namespace {

// The order of the names is the order of the entries in StartStates: a name added or moved here
// needs the same change there.
QList<QWidget *> CommandContainers(const MainWindow &window)
{
    QList<QWidget *> containers;
    for (const char *name : {"deviceTypeGroup", "cyclicReadingGroup", "readParametersGroup",
                             "setParametersGroup", "displayModePanel", "positionPanel"})
        containers << Find(window, name);
    return containers;
}

void ExpectContainersEnabled(const MainWindow &window, bool enabled)
{
    // isEnabled() is also false when a parent widget is disabled, so this checks what the operator
    // can really use.
    for (QWidget *container : CommandContainers(window))
        EXPECT_EQ(container->isEnabled(), enabled) << container->objectName().toStdString();
}

QList<bool> EnabledStates(const MainWindow &window)
{
    QList<bool> states;
    for (QWidget *container : CommandContainers(window))
        states << container->isEnabled();
    return states;
}

// At start only the parameter groups are enabled, and they are hidden.
const QList<bool> StartStates = {false, false, true, true, false, false};

using ConnectionTest = FakeWindowTest;

TEST_F(ConnectionTest, StartOpensTheLineAt9600EightNoneOneAndEnablesTheContainers)
{
    // Every field differs from 9600 8N1, so a setting that START forgets to write cannot pass by
    // chance.
    link.driver.driverSettings = {1200, 7, Parity::Even, StopBits::OneAndHalf};
    Start();
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port active"}));
    EXPECT_EQ(link.driver.openedPath, "fake");
    EXPECT_EQ(link.driver.writtenSettings.baudRate, 9600);
    EXPECT_EQ(link.driver.writtenSettings.dataBits, 8);
    EXPECT_EQ(link.driver.writtenSettings.parity, Parity::None);
    EXPECT_EQ(link.driver.writtenSettings.stopBits, StopBits::One);
    // front() on an empty container is undefined, so the test stops here if nothing slept.
    ASSERT_FALSE(link.driver.sleeps.empty());
    EXPECT_EQ(link.driver.sleeps.front(), 200); // before the port is touched
    ExpectContainersEnabled(*window, true);
    // Until a device type is chosen.
    EXPECT_TRUE(Find(*window, "readParametersGroup")->isHidden());
    EXPECT_TRUE(Find(*window, "setParametersGroup")->isHidden());
}

TEST_F(ConnectionTest, SecondStartOnlyReportsTheActivePort)
{
    Start();
    ClickHidden(*window, "rawCommandButton"); // the silent unit leaves failures in the log
    // With more than one line in the log, the single line expected below shows that START replaced
    // the old ones.
    ASSERT_GT(StatusLines(*window).size(), 1);
    Click(*window, "startButton");
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port communication already active"}));
    EXPECT_TRUE(WindowLink().PortIsOpen());
    EXPECT_TRUE(link.driver.isOpen);
}

TEST_F(ConnectionTest, FailedStartReleasesThePortAndLeavesTheContainers)
{
    // The port opens but refuses its settings: every step still runs, then the handle goes.
    link.driver.fail.writeSettings = true;
    Find<QComboBox>(*window, "portBox")->setEditText(QStringLiteral("/dev/null"));
    Click(*window, "startButton");
    // The specified line, then ours with the reason.
    EXPECT_EQ(StatusLines(*window),
              QStringList({"Serial port error", "/dev/null: cannot open the port"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    EXPECT_EQ(EnabledStates(*window), StartStates);

    // A failed START does not spoil the next one.
    link.driver.fail.writeSettings = false;
    // The port box still holds /dev/null; only the driver's refusal is gone.
    Click(*window, "startButton");
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port active"}));
    ExpectContainersEnabled(*window, true);
}

TEST_F(ConnectionTest, CloseReleasesThePortAndDisablesTheContainers)
{
    // Without a port: only the notice, no failure.
    Click(*window, "closeButton");
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port deactive"}));
    // Not StartStates: CLOSE also disables the two parameter groups that are enabled at start.
    ExpectContainersEnabled(*window, false);

    Start();
    Click(*window, "closeButton");
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port deactive"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    ExpectContainersEnabled(*window, false);
}

TEST_F(ConnectionTest, ExitAndTheCloseBoxReleaseThePort)
{
    Start();
    window->show();
    Click(*window, "exitButton");
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    EXPECT_FALSE(window->isVisible());

    window->show();
    Click(*window, "startButton");
    // Without a port that is open again, the checks after close() would pass without proving
    // anything.
    ASSERT_TRUE(WindowLink().PortIsOpen());
    window->close();
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
}

TEST_F(ConnectionTest, HiddenTestButtonSendsTinxToTheAddressInTheBox)
{
    Start();
    link.driver.respond = EchoResponder();
    Find<QComboBox>(*window, "addressBox")->setEditText(QStringLiteral("07"));
    auto *rawCommandEdit = Find<QLineEdit>(*window, "rawCommandEdit");
    rawCommandEdit->setText(QStringLiteral("1.23"));
    const QStringList before = StatusLines(*window);
    ClickHidden(*window, "rawCommandButton");
    // One frame in all: START wrote none, and the echo was accepted without a second try.
    ASSERT_EQ(link.driver.writtenFrames.size(), 1u);
    // 1.23 is 123 hundredths, and 123 / 10 truncates to 12.
    EXPECT_EQ(FrameHex(link.driver.writtenFrames.back()),
              FrameHex(BuildFrame(7, MakeCommand("TINX"), ValueToData(12))));
    EXPECT_EQ(StatusLines(*window), before); // the result is not reported

    rawCommandEdit->setText(QStringLiteral("-1.27"));
    ClickHidden(*window, "rawCommandButton");
    // -127 / 10 truncates toward zero to -12; rounding would give -13.
    EXPECT_EQ(FrameHex(link.driver.writtenFrames.back()),
              FrameHex(BuildFrame(7, MakeCommand("TINX"), ValueToData(-12))));
}

// The text's leading number becomes hundredths, keeps its low 32 bits as a signed value and is
// then divided by ten. So "1e1" is 1000 hundredths and gives 100, while the wrapped -2147483648
// gives -214748364. Text after the number is ignored; text without a number, infinities and values
// too large for a double give 0.
TEST(TestCommandValueTest, HundredthsOverTenTruncatedWithin32Bits)
{
    const struct
    {
        const char *text;
        std::int32_t value;
    } cases[] = {
        {"1.23", 12},
        {"-1.27", -12},
        {"  +2.5 mm", 25},
        {"0.09", 0},
        {"rawCommandEdit", 0},
        {"", 0},
        {"1e1", 100},
        {"--1", 0},
        {"21474836.47", 214748364},  // 2147483647 hundredths
        {"21474836.48", -214748364}, // 2^31 hundredths wrap to -2^31
        {"42949672.96", 0},          // 2^32 hundredths: low 32 bits are 0
        {"inf", 0},
        {"nan", 0},
        {"1e400", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TestCommandValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

using ConnectionSimTest = SimWindowTest;

TEST_F(ConnectionSimTest, StartWithAMissingPortFailsThenTheUnitsPortWorks)
{
    Find<QComboBox>(*window, "portBox")->setEditText(QStringLiteral("/dev/px550-no-such-port"));
    Click(*window, "startButton");
    EXPECT_EQ(
        StatusLines(*window),
        QStringList({"Serial port error",
                     "/dev/px550-no-such-port: no such device (is the adapter plugged in?)"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    // The failure comes from the real open of a path that does not exist, yet the groups must stay
    // as after a refused setting.
    EXPECT_EQ(EnabledStates(*window), StartStates);

    StartOnSim();
    EXPECT_EQ(StatusLines(*window), QStringList({"Serial port active"}));
    ExpectContainersEnabled(*window, true);
}

} // namespace
