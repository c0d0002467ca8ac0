#include "params/entry_text.h"
#include "tests/app/form_fixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <algorithm>

namespace {

QList<QWidget *> CommandContainers(TForm1 &form)
{
    return {form.GroupBox1, form.GroupBox2, form.GroupBox3,
            form.GroupBox4, form.Panel1,    form.Panel2};
}

void ExpectContainersEnabled(TForm1 &form, bool enabled)
{
    for (QWidget *container : CommandContainers(form))
        EXPECT_EQ(container->isEnabled(), enabled) << container->objectName().toStdString();
}

QList<bool> EnabledStates(TForm1 &form)
{
    QList<bool> states;
    for (QWidget *container : CommandContainers(form))
        states << container->isEnabled();
    return states;
}

// At start only the parameter groups are enabled, and they are hidden.
const QList<bool> StartStates = {false, false, true, true, false, false};

using ConnectionTest = FakeFormTest;

TEST_F(ConnectionTest, StartOpensTheLineAt9600EightNoneOneAndEnablesTheContainers)
{
    link.driver.driverSettings = {1200, 7, Parity::Even, StopBits::OneAndHalf};
    Start();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port active"}));
    EXPECT_EQ(link.driver.openedPath, "fake");
    EXPECT_EQ(link.driver.writtenSettings.baudRate, 9600);
    EXPECT_EQ(link.driver.writtenSettings.dataBits, 8);
    EXPECT_EQ(link.driver.writtenSettings.parity, Parity::None);
    EXPECT_EQ(link.driver.writtenSettings.stopBits, StopBits::One);
    ASSERT_FALSE(link.driver.sleeps.empty());
    EXPECT_EQ(link.driver.sleeps.front(), 200); // before the port is touched
    ExpectContainersEnabled(*form, true);
    EXPECT_TRUE(form->GroupBox3->isHidden()); // until a device type is chosen
    EXPECT_TRUE(form->GroupBox4->isHidden());
}

TEST_F(ConnectionTest, SecondStartOnlyReportsTheActivePort)
{
    Start();
    StatusLog().Append("Reading PPR\t...   OK");
    form->Button2Click();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port communication already active"}));
    EXPECT_TRUE(WindowLink().PortIsOpen());
    EXPECT_TRUE(link.driver.isOpen);
}

TEST_F(ConnectionTest, FailedStartReleasesThePortAndLeavesTheContainers)
{
    // The port opens but refuses its settings: every step still runs, then the handle goes.
    link.driver.fail.writeSettings = true;
    form->ComboBox1->setEditText(QStringLiteral("fake"));
    form->Button2Click();
    // The specified line, then ours with the reason.
    EXPECT_EQ(StatusLog().Lines(),
              QStringList({"Serial port error", "fake: cannot open the port"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    EXPECT_EQ(EnabledStates(*form), StartStates);

    // A failed START does not spoil the next one.
    link.driver.fail.writeSettings = false;
    form->Button2Click();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port active"}));
    ExpectContainersEnabled(*form, true);
}

TEST_F(ConnectionTest, CloseReleasesThePortAndDisablesTheContainers)
{
    // Without a port: only the notice, no failure.
    form->Button3Click();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port deactive"}));
    ExpectContainersEnabled(*form, false);

    Start();
    form->Button3Click();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port deactive"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    ExpectContainersEnabled(*form, false);
}

TEST_F(ConnectionTest, ExitAndTheCloseBoxReleaseThePort)
{
    Start();
    form->show();
    form->Button1Click();
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
    EXPECT_FALSE(form->isVisible());

    form->Button2Click();
    ASSERT_TRUE(WindowLink().PortIsOpen());
    form->show();
    form->close();
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_FALSE(link.driver.isOpen);
}

TEST_F(ConnectionTest, HiddenTestButtonSendsTinxToTheAddressInTheBox)
{
    Start();
    link.driver.respond = EchoResponder();
    form->ComboBox3->setEditText(QStringLiteral("07"));
    form->Edit11->setText(QStringLiteral("1.23"));
    StatusLog().Clear();
    form->Button52Click();
    ASSERT_EQ(link.driver.writtenFrames.size(), 1u);
    EXPECT_EQ(FrameHex(link.driver.writtenFrames.back()),
              FrameHex(BuildFrame(7, MakeCommand("TINX"), ValueToData(12))));
    EXPECT_TRUE(StatusLog().Lines().isEmpty()); // the result is not reported

    form->Edit11->setText(QStringLiteral("-1.27"));
    form->Button52Click();
    EXPECT_EQ(FrameHex(link.driver.writtenFrames.back()),
              FrameHex(BuildFrame(7, MakeCommand("TINX"), ValueToData(-12))));
}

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
        {"Edit11", 0},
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

using ConnectionSimTest = SimFormTest;

TEST_F(ConnectionSimTest, StartWithAMissingPortFailsThenTheUnitsPortWorks)
{
    form->ComboBox1->setEditText(QStringLiteral("/dev/px550-no-such-port"));
    form->Button2Click();
    EXPECT_EQ(
        StatusLog().Lines(),
        QStringList({"Serial port error",
                     "/dev/px550-no-such-port: no such device (is the adapter plugged in?)"}));
    EXPECT_FALSE(WindowLink().PortIsOpen());
    EXPECT_EQ(EnabledStates(*form), StartStates);

    StartOnSim();
    EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port active"}));
    ExpectContainersEnabled(*form, true);
}

} // namespace
