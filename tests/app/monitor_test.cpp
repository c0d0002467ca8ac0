#include "app/Unit3.h"
#include "params/entry_text.h"
#include "tests/app/form_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

QStringList MonitorLines(TForm1 &form)
{
    const QString text = form.Form3->Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

using MonitorTest = FakeFormTest;

TEST_F(MonitorTest, ToggleShowsAndHidesAnEmptyMonitor)
{
    TForm3 &monitor = *form->Form3;
    EXPECT_EQ(monitor.windowTitle(), "RS232 message");
    EXPECT_EQ(monitor.size(), QSize(553, 424));
    EXPECT_EQ(monitor.Label1->text(),
              "    SOF   ADD   CMD            ACK   DATA           CHK      EOF");
    EXPECT_EQ(monitor.Label1->font().pixelSize(), 13);
    EXPECT_TRUE(monitor.Label1->font().fixedPitch());
    EXPECT_EQ(monitor.Memo1->geometry(), QRect(0, 47, 553, 377));
    EXPECT_EQ(monitor.Button1->text(), "clear");

    for (int round = 0; round < 2; ++round) {
        MessageTrace().Append("Transmission error"); // written while hidden
        form->Button51Click();
        EXPECT_EQ(form->Button51->text(), "View message   <<");
        EXPECT_FALSE(monitor.isHidden());
        EXPECT_TRUE(WindowLink().TraceEnabled());
        EXPECT_TRUE(MonitorLines(*form).isEmpty());

        MessageTrace().Append("Rx: seen while open");
        form->Button51Click();
        EXPECT_EQ(form->Button51->text(), "View message   >>");
        EXPECT_TRUE(monitor.isHidden());
        EXPECT_FALSE(WindowLink().TraceEnabled());
        EXPECT_TRUE(MessageTrace().Lines().isEmpty());
    }

    // Only the exact hidden caption opens the monitor: a toggle reading otherwise counts as
    // shown, so a click hides the monitor and leaves tracing off.
    form->Button51->setText("View message >>");
    form->Button51Click();
    EXPECT_TRUE(monitor.isHidden());
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_EQ(form->Button51->text(), MonitorHiddenCaption);
}

TEST_F(MonitorTest, CloseBoxHidesTheMonitorAndResetsTheToggle)
{
    QPointer<TForm3> monitor = form->Form3;
    form->Button51Click();
    MessageTrace().Append("Tx: a frame");
    monitor->close();
    ASSERT_FALSE(monitor.isNull()); // hidden, not destroyed
    EXPECT_TRUE(monitor->isHidden());
    EXPECT_EQ(form->Button51->text(), "View message   >>");
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());

    // The next exchange writes no frame lines.
    Start();
    form->Button52Click(); // silent unit
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());

    form->Button51Click();
    EXPECT_FALSE(monitor->isHidden());
    EXPECT_EQ(form->Button51->text(), "View message   <<");
}

TEST_F(MonitorTest, ClearEmptiesTheTrace)
{
    form->Button51Click();
    MessageTrace().Append("  ");
    MessageTrace().Append("Tx: a frame");
    ASSERT_EQ(MonitorLines(*form).size(), 2);
    form->Form3->Button1->click();
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());
    EXPECT_TRUE(MonitorLines(*form).isEmpty());
}

TEST_F(MonitorTest, ShownMonitorGetsABlankAndATxLinePerAttempt)
{
    Start();
    form->ComboBox3->setEditText(QStringLiteral("03"));
    form->Button51Click();
    form->Button52Click(); // the unit stays silent: three attempts
    const DeviceFrame request =
        BuildFrame(3, MakeCommand("TINX"), ValueToData(TestCommandValue(form->Edit11->text())));
    const QString tx = QString::fromStdString(FrameTraceLine("Tx: ", request));
    ASSERT_TRUE(tx.startsWith("Tx: 7C    03    54 49 4E 58"));
    EXPECT_EQ(MonitorLines(*form), QStringList({"  ", tx, "  ", tx, "  ", tx}));
    EXPECT_EQ(StatusLog().Lines().count("Invalid frame length"), 3);
}

} // namespace
