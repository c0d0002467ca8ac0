// The window keeps painting while an exchange waits for a silent unit, through the production
// driver on the virtual unit's pseudo-terminal. The operator's input is queued the way the
// window system queues it (asynchronously), so it meets the exchange's wait as a real click
// or key would.
#include "tests/app/window_fixture.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Counts the paint events a widget gets while `during` holds.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<bool()> during)
        : during_(std::move(during))
    {
        widget->installEventFilter(this);
    }
    int paintsDuring = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && during_())
            ++paintsDuring;
        return false;
    }

private:
    std::function<bool()> during_;
};

// Queues a click on `button` as the window system would deliver it: later, not at once.
void QueueClick(QWidget *button)
{
    QWindow *window = button->window()->windowHandle();
    const QPointF local = button->mapTo(button->window(), button->rect().center());
    const QPointF global = button->mapToGlobal(button->rect().center());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void QueueKey(QWidget *target, Qt::Key key, const QString &text)
{
    QWindow *window = target->window()->windowHandle();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, type, key, Qt::NoModifier, text);
}

class PaintingWaitTest : public SimWindowTest
{
protected:
    void ShowWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs `during` from inside the handler's wait, `afterMs` after the handler starts.
    void During(int afterMs, std::function<void()> during)
    {
        QTimer::singleShot(afterMs, window.get(), std::move(during));
    }
    bool handlerRunning = false;
};

TEST_F(PaintingWaitTest, SilentUnitRepaintsTheLogAndHoldsTheOperatorsInputUntilTheHandlerEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--fault", "silent"}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    auto *monitorButton = Find<QPushButton>(*window, "monitorButton");
    addressBox->setEditText(QString());
    addressBox->setFocus();
    const QString firstFailure = QStringLiteral("Invalid frame length"); // the first attempt's
    PaintWatch logPaints(Find<QPlainTextEdit>(*window, "statusLog")->viewport(), [&] {
        return handlerRunning && StatusLines(*window).contains(firstFailure);
    });

    // While the unit keeps silent: "3" and "7" typed into the address box, then a click on
    // the monitor button (which takes the focus), and a look at the cursor.
    bool busyCursorSeen = false;
    During(100, [&] {
        QueueKey(addressBox, Qt::Key_3, QStringLiteral("3"));
        QueueKey(addressBox, Qt::Key_7, QStringLiteral("7"));
        QueueClick(monitorButton);
    });
    During(400, [&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyCursorSeen = cursor && cursor->shape() == Qt::WaitCursor;
    });
    // The click leaves the focus in the address box, as the keys above expect.
    handlerRunning = true;
    Click(*window, "positionReadButton"); // three silent attempts
    handlerRunning = false;

    EXPECT_EQ(StatusLines(*window).count(firstFailure), 3);
    EXPECT_GT(logPaints.paintsDuring, 0) << "the log was repainted while the unit kept silent";
    EXPECT_TRUE(busyCursorSeen);
    // Nothing of the operator's ran inside the handler.
    EXPECT_EQ(monitorButton->text(), MonitorHiddenCaption);
    EXPECT_EQ(addressBox->currentText(), QString());

    // Back in the event loop: the keys, then the click, in the order they came (keys after
    // the click would have gone to the button).
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorButton->text() == MonitorShownCaption; }));
    EXPECT_EQ(addressBox->currentText(), QStringLiteral("37"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PaintingWaitTest, AcquisitionTickDueDuringAnExchangeIsLeftToTheTimer)
{
    // The unit answers commands but sends no stream frames; then it keeps silent altogether.
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--still", "--fault", "silent=stream"}));
    Click(DeviceTypeRadio(*window, E_Incr));
    Find<QLineEdit>(*window, "cycleTimeEdit")->setText(QStringLiteral("100"));
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(AcquisitionTimer(*window)->isActive()); // a tick every 10 ms
    ASSERT_TRUE(sim->Control("fault silent"));

    // The hidden raw command waits for the silent unit three times; the bar moves one step
    // with every tick that runs.
    auto *bar = Find<QProgressBar>(*window, "acquisitionProgress");
    const int before = bar->value();
    std::vector<int> barDuring;
    for (int ms : {100, 300, 600})
        During(ms, [&] { barDuring.push_back(bar->value()); });
    ClickHidden(*window, "rawCommandButton");
    ASSERT_EQ(barDuring.size(), 3u) << "the exchange should outlast the looks";
    for (int value : barDuring)
        EXPECT_EQ(value, before) << "no tick ran inside the exchange";
    EXPECT_EQ(bar->value(), before);

    // Posted events only: the end of the exchange runs no tick (it would wait ahead of the
    // operator's queued input); the timer's next tick does.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar->value(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() != before; }));
}

TEST_F(PaintingWaitTest, WindowClosedDuringAnExchangeClosesAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSim({"--fault", "silent"}));
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    bool openDuring = false;
    // The close box: not input, so the system delivers it while the exchange waits.
    During(100, [&] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window->windowHandle());
    });
    During(300, [&] { openDuring = WindowLink().PortIsOpen() && !window->isHidden(); });
    Click(*window, "positionReadButton");

    EXPECT_TRUE(openDuring);
    EXPECT_EQ(StatusLines(*window).count(QStringLiteral("Invalid frame length")), 3)
        << "the read ran its three attempts to the end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isHidden(); }));
    EXPECT_FALSE(WindowLink().PortIsOpen()) << "the close released the port";
}

// How many requests with `command` the unit has read so far.
int RequestsRead(SimProcess &sim, const char *command)
{
    int count = 0;
    for (const DeviceFrame &frame : sim.Received())
        if (CommandOf(frame) == MakeCommand(command))
            ++count;
    return count;
}

TEST_F(PaintingWaitTest, StopClickIsTakenWhileTheStreamRunsHoweverOftenStartWasClicked)
{
    // The operator's clicks go through the window system's queue while the stream runs, so
    // each meets whatever wait is running just then. A second Start restarts the stream while
    // the timer runs: a tick falls due inside its exchange.
    ASSERT_NO_FATAL_FAILURE(StartOnSim());
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    Click(DeviceTypeRadio(*window, E_Incr));
    Find<QLineEdit>(*window, "cycleTimeEdit")->setText(QStringLiteral("100"));
    auto *positionEdit = Find<QLineEdit>(*window, "positionEdit");
    auto *startButton = Find<QPushButton>(*window, "cyclicStartButton");
    auto *stopButton = Find<QPushButton>(*window, "cyclicStopButton");
    auto *readParametersGroup = Find<QGroupBox>(*window, "readParametersGroup");
    QTimer *timer = AcquisitionTimer(*window);
    // Positions keep arriving: the stream runs and the window collects it.
    const auto positionsShown = [&](int changes) {
        QString last = positionEdit->text();
        int seen = 0;
        return QTest::qWaitFor(
            [&] {
                if (positionEdit->text() != last) {
                    last = positionEdit->text();
                    ++seen;
                }
                return seen >= changes;
            },
            5000);
    };

    for (int starts : {1, 2, 3}) {
        SCOPED_TRACE(starts);
        const int starsBefore = RequestsRead(*sim, "STAR");
        const int stopsBefore = RequestsRead(*sim, "STOP");
        const QString stopped = QStringLiteral("Stop Cyclic Time\t...   OK");
        const int stoppedBefore = StatusLines(*window).count(stopped);
        for (int start = 1; start <= starts; ++start) {
            QueueClick(startButton);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return RequestsRead(*sim, "STAR") == starsBefore + start; }, 5000))
                << "Start number " << start << " was taken";
            ASSERT_TRUE(positionsShown(3));
        }
        ASSERT_TRUE(timer->isActive());

        QElapsedTimer sinceStop;
        QueueClick(stopButton);
        sinceStop.start();
        const bool stopSent =
            QTest::qWaitFor([&] { return RequestsRead(*sim, "STOP") > stopsBefore; }, 10000);
        const qint64 stopMs = sinceStop.elapsed();
        EXPECT_TRUE(stopSent) << "STOP never reached the unit";
        std::printf("%d Start click(s), cycle 100 ms: Stop click to STOP read by the unit in "
                    "%lld ms\n",
                    starts, static_cast<long long>(stopMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000)) << "back to idle";
        EXPECT_TRUE(readParametersGroup->isEnabled());
        EXPECT_EQ(StatusLines(*window).count(stopped), stoppedBefore + 1);
        EXPECT_EQ(RequestsRead(*sim, "STAR"), starsBefore + starts);
    }
}

} // namespace
