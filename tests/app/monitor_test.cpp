#include "app/message_monitor.h"
#include "params/entry_text.h"
#include "tests/app/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

QStringList MonitorLines(MainWindow &window)
{
    const QString text = window.monitor->traceView->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

using MonitorTest = FakeWindowTest;

TEST_F(MonitorTest, ToggleShowsAndHidesAnEmptyMonitor)
{
    MessageMonitor &monitor = *window->monitor;
    EXPECT_EQ(monitor.windowTitle(), "RS232 message");
    EXPECT_EQ(monitor.size(), QSize(553, 424));
    EXPECT_EQ(monitor.headerLabel->text(),
              "    SOF   ADD   CMD            ACK   DATA           CHK      EOF");
    EXPECT_EQ(monitor.headerLabel->font().pixelSize(), 13);
    EXPECT_TRUE(monitor.headerLabel->font().fixedPitch());
    EXPECT_EQ(monitor.traceView->geometry(), QRect(0, 47, 553, 377));
    EXPECT_EQ(monitor.clearButton->text(), "clear");

    for (int round = 0; round < 2; ++round) {
        MessageTrace().Append("Transmission error"); // written while hidden
        window->onMonitorClicked();
        EXPECT_EQ(window->monitorButton->text(), "View message   <<");
        EXPECT_FALSE(monitor.isHidden());
        EXPECT_TRUE(WindowLink().TraceEnabled());
        EXPECT_TRUE(MonitorLines(*window).isEmpty());

        MessageTrace().Append("Rx: seen while open");
        window->onMonitorClicked();
        EXPECT_EQ(window->monitorButton->text(), "View message   >>");
        EXPECT_TRUE(monitor.isHidden());
        EXPECT_FALSE(WindowLink().TraceEnabled());
        EXPECT_TRUE(MessageTrace().Lines().isEmpty());
    }

    // Only the exact hidden caption opens the monitor: a toggle reading otherwise counts as
    // shown, so a click hides the monitor and leaves tracing off.
    window->monitorButton->setText("View message >>");
    window->onMonitorClicked();
    EXPECT_TRUE(monitor.isHidden());
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_EQ(window->monitorButton->text(), MonitorHiddenCaption);
}

TEST_F(MonitorTest, CloseBoxHidesTheMonitorAndResetsTheToggle)
{
    QPointer<MessageMonitor> monitor = window->monitor;
    window->onMonitorClicked();
    MessageTrace().Append("Tx: a frame");
    monitor->close();
    ASSERT_FALSE(monitor.isNull()); // hidden, not destroyed
    EXPECT_TRUE(monitor->isHidden());
    EXPECT_EQ(window->monitorButton->text(), "View message   >>");
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());

    // The next exchange writes no frame lines.
    Start();
    window->onRawCommandClicked(); // silent unit
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());

    window->onMonitorClicked();
    EXPECT_FALSE(monitor->isHidden());
    EXPECT_EQ(window->monitorButton->text(), "View message   <<");
}

TEST_F(MonitorTest, ClearEmptiesTheTrace)
{
    window->onMonitorClicked();
    MessageTrace().Append("  ");
    MessageTrace().Append("Tx: a frame");
    ASSERT_EQ(MonitorLines(*window).size(), 2);
    window->monitor->clearButton->click();
    EXPECT_TRUE(MessageTrace().Lines().isEmpty());
    EXPECT_TRUE(MonitorLines(*window).isEmpty());
}

TEST_F(MonitorTest, ShownMonitorGetsABlankAndATxLinePerAttempt)
{
    Start();
    window->addressBox->setEditText(QStringLiteral("03"));
    window->onMonitorClicked();
    window->onRawCommandClicked(); // the unit stays silent: three attempts
    const DeviceFrame request = BuildFrame(
        3, MakeCommand("TINX"), ValueToData(TestCommandValue(window->rawCommandEdit->text())));
    const QString tx = QString::fromStdString(FrameTraceLine("Tx: ", request));
    ASSERT_TRUE(tx.startsWith("Tx: 7C    03    54 49 4E 58"));
    EXPECT_EQ(MonitorLines(*window), QStringList({"  ", tx, "  ", tx, "  ", tx}));
    EXPECT_EQ(StatusLog().Lines().count("Invalid frame length"), 3);
}

} // namespace
