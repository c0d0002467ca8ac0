// The unit unplugged while it streams: px550-sim killed under the real window.
#include "tests/app/window_fixture.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class UnplugTest : public SimWindowTest
{
protected:
    static bool RunUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        return done();
    }
    int MemoLines() const
    {
        return Find<QPlainTextEdit>(*window, "positionList")
            ->toPlainText()
            .count(QLatin1Char('\n'));
    }
    QList<bool> Enabled() const
    {
        QList<bool> states;
        for (const char *name : {"deviceTypeGroup", "cyclicReadingGroup", "readParametersGroup",
                                 "setParametersGroup", "displayModePanel", "positionPanel"})
            states << Find(*window, name)->isEnabled();
        return states;
    }
    // Streams from the unit through the window, then pulls the plug.
    void StreamThenUnplug()
    {
        Find<QLineEdit>(*window, "cycleTimeEdit")->setText(QStringLiteral("100"));
        Click(*window, "cyclicStartButton");
        ASSERT_TRUE(AcquisitionTimer(*window)->isActive());
        ASSERT_TRUE(RunUntil([&] { return MemoLines() >= 3; }));
        sim->Kill();
    }
};

// CLOSE, EXIT and the close box each end an acquisition whose Stop failed; START on a new unit
// then starts clean.
TEST_F(UnplugTest, ClosingThePortEndsTheAcquisitionAFailedStopLeft)
{
    const struct
    {
        const char *name;
        std::function<void(MainWindow &)> closeIt;
    } ways[] = {
        {"CLOSE", [](MainWindow &w) { Click(w, "closeButton"); }},
        {"EXIT", [](MainWindow &w) { Click(w, "exitButton"); }},
        {"close box", [](MainWindow &w) { w.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        StartOnSim();
        window->show();
        StreamThenUnplug();

        // The dead port fails every tick.
        EXPECT_TRUE(RunUntil([&] { return StatusLines(*window).contains("Error on COM port"); }));

        // As specified, a Stop that fails leaves the acquisition running.
        Click(*window, "cyclicStopButton");
        EXPECT_EQ(StatusLines(*window).last(), "Stop Cyclic Time\t...   FAIL");
        EXPECT_TRUE(AcquisitionTimer(*window)->isActive());
        EXPECT_FALSE(Find(*window, "deviceTypeGroup")->isEnabled());

        way.closeIt(*window);
        EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
        EXPECT_EQ(Find<QProgressBar>(*window, "acquisitionProgress")->value(), 0);
        EXPECT_FALSE(WindowLink().PortIsOpen());
        const QStringList afterClose = StatusLines(*window);
        QTest::qWait(150); // fifteen ticks of the old timer
        EXPECT_EQ(StatusLines(*window), afterClose) << "no tick after the port is closed";
        if (std::string(way.name) == "CLOSE") {
            EXPECT_EQ(afterClose, QStringList({"Serial port deactive"}));
            EXPECT_EQ(Enabled(), QList<bool>(6, false));
        }

        // A new unit: START leaves no timer behind, and its stream starts and stops cleanly.
        window->show();
        StartOnSim();
        EXPECT_EQ(StatusLines(*window), QStringList({"Serial port active"}));
        EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        const int listed = MemoLines();
        Click(*window, "cyclicStartButton");
        EXPECT_TRUE(AcquisitionTimer(*window)->isActive());
        EXPECT_FALSE(Find(*window, "deviceTypeGroup")->isEnabled());
        EXPECT_TRUE(RunUntil([&] { return MemoLines() >= listed + 2; }));
        Click(*window, "cyclicStopButton");
        EXPECT_EQ(StatusLines(*window).last(), "Stop Cyclic Time\t...   OK");
        EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        Click(*window, "closeButton");
    }
}

} // namespace
