/*
 * Checks the message monitor, a separate window that shows the frames exchanged with the unit,
 * together with the main window's button that toggles it. The button's caption, the monitor's
 * visibility, the link's trace switch and the trace text have to change together, whether the
 * monitor is hidden by the button or by its close box. The hidden raw command button serves as a
 * simple way to cause an exchange.
 */
#include "app/message_monitor.h"
#include "params/entry_text.h"
#include "tests/app/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

class MonitorTest : public FakeWindowTest
{
protected:
    // Cyclic Start writes its blank line to the trace even while the monitor is hidden.
    void StartAndStopAStream()
    {
        link.driver.respond = EchoResponder();
        Click(*window, "cyclicStartButton");
        Click(*window, "cyclicStopButton");
        // Without a responder the unit is silent again, which the later raw commands count on.
        link.driver.respond = nullptr;
    }
    QString MonitorCaption() const { return Find<QPushButton>(*window, "monitorButton")->text(); }
};

TEST_F(MonitorTest, ToggleShowsAndHidesAnEmptyMonitor)
{
    MessageMonitor &monitor = *Monitor(*window);
    EXPECT_EQ(monitor.windowTitle(), "RS232 message");
    EXPECT_EQ(monitor.size(), QSize(553, 424));
    EXPECT_EQ(monitor.headerLabel->text(),
              "    SOF   ADD   CMD            ACK   DATA           CHK      EOF");
    EXPECT_EQ(monitor.headerLabel->font().pixelSize(), 13);
    EXPECT_TRUE(monitor.headerLabel->font().fixedPitch());
    EXPECT_EQ(monitor.traceView->geometry(), QRect(0, 47, 553, 377));
    EXPECT_EQ(monitor.clearButton->text(), "clear");

    Start();
    // The second round shows that hiding restores the state the first one started from, so the
    // toggle can be repeated.
    for (int round = 0; round < 2; ++round) {
        StartAndStopAStream();
        ASSERT_EQ(TraceLines(*window), QStringList({"  "})) << "written while hidden";
        Click(*window, "monitorButton");
        EXPECT_EQ(MonitorCaption(), "View message   <<");
        EXPECT_FALSE(monitor.isHidden());
        EXPECT_TRUE(WindowLink().TraceEnabled());
        // Showing the monitor clears the trace, so the blank line written while it was hidden is
        // gone.
        EXPECT_TRUE(TraceLines(*window).isEmpty());

        ClickHidden(*window, "rawCommandButton"); // traced while shown
        ASSERT_FALSE(TraceLines(*window).isEmpty());
        Click(*window, "monitorButton");
        EXPECT_EQ(MonitorCaption(), "View message   >>");
        EXPECT_TRUE(monitor.isHidden());
        EXPECT_FALSE(WindowLink().TraceEnabled());
        EXPECT_TRUE(TraceLines(*window).isEmpty());
    }

    // Only the exact hidden caption opens the monitor: a toggle reading otherwise counts as
    // shown, so a click hides the monitor and leaves tracing off.
    Find<QPushButton>(*window, "monitorButton")->setText("View message >>");
    Click(*window, "monitorButton");
    EXPECT_TRUE(monitor.isHidden());
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_EQ(MonitorCaption(), MonitorHiddenCaption);
}

TEST_F(MonitorTest, CloseBoxHidesTheMonitorAndResetsTheToggle)
{
    // A QPointer turns null when its object is destroyed, so the check after close() can tell
    // hiding from deletion.
    QPointer<MessageMonitor> monitor = Monitor(*window);
    Start();
    Click(*window, "monitorButton");
    ClickHidden(*window, "rawCommandButton");
    ASSERT_FALSE(TraceLines(*window).isEmpty());
    monitor->close();
    ASSERT_FALSE(monitor.isNull()); // hidden, not destroyed
    EXPECT_TRUE(monitor->isHidden());
    EXPECT_EQ(MonitorCaption(), "View message   >>");
    EXPECT_FALSE(WindowLink().TraceEnabled());
    EXPECT_TRUE(TraceLines(*window).isEmpty());

    // The next exchange writes no frame lines.
    ClickHidden(*window, "rawCommandButton"); // silent unit
    EXPECT_TRUE(TraceLines(*window).isEmpty());

    Click(*window, "monitorButton");
    EXPECT_FALSE(monitor->isHidden());
    EXPECT_EQ(MonitorCaption(), "View message   <<");
}

TEST_F(MonitorTest, ClearEmptiesTheTrace)
{
    Start();
    Click(*window, "monitorButton");
    ClickHidden(*window, "rawCommandButton");
    ASSERT_FALSE(TraceLines(*window).isEmpty());
    Click(Monitor(*window)->clearButton);
    EXPECT_TRUE(TraceLines(*window).isEmpty());
}

TEST_F(MonitorTest, ShownMonitorGetsABlankAndATxLinePerAttempt)
{
    Start();
    Find<QComboBox>(*window, "addressBox")->setEditText(QStringLiteral("03"));
    Click(*window, "monitorButton");
    ClickHidden(*window, "rawCommandButton"); // the unit stays silent: three attempts
    // Builds the expected frame from the address typed above and the edit's text, so it follows
    // the edit's start text.
    const DeviceFrame request = BuildFrame(
        3, MakeCommand("TINX"),
        ValueToData(TestCommandValue(Find<QLineEdit>(*window, "rawCommandEdit")->text())));
    const QString tx = QString::fromStdString(FrameTraceLine("Tx: ", request));
    // 03 is the address and 54 49 4E 58 are the ASCII codes of TINX.
    ASSERT_TRUE(tx.startsWith("Tx: 7C    03    54 49 4E 58"));
    // Two lines for each of the three attempts make six. With no answer there is no receive line,
    // and the status log gets one error per attempt.
    EXPECT_EQ(TraceLines(*window), QStringList({"  ", tx, "  ", tx, "  ", tx}));
    EXPECT_EQ(StatusLines(*window).count("Invalid frame length"), 3);
}

} // namespace
