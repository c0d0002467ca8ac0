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
    int MemoLines() const { return window->positionList->toPlainText().count(QLatin1Char('\n')); }
    QList<bool> Enabled() const
    {
        QList<bool> states;
        for (QWidget *w : {static_cast<QWidget *>(window->deviceTypeGroup),
                           static_cast<QWidget *>(window->cyclicReadingGroup),
                           static_cast<QWidget *>(window->readParametersGroup),
                           static_cast<QWidget *>(window->setParametersGroup),
                           static_cast<QWidget *>(window->displayModePanel),
                           static_cast<QWidget *>(window->positionPanel)})
            states << w->isEnabled();
        return states;
    }
    // Streams from the unit through the window, then pulls the plug.
    void StreamThenUnplug()
    {
        window->cycleTimeEdit->setText(QStringLiteral("100"));
        window->onCyclicStartClicked();
        ASSERT_TRUE(window->acquisitionTimer->isActive());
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
        {"CLOSE", [](MainWindow &f) { f.onCloseClicked(); }},
        {"EXIT", [](MainWindow &f) { f.onExitClicked(); }},
        {"close box", [](MainWindow &f) { f.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        StartOnSim();
        window->show();
        StatusLog().SetMaxLines(60);
        StreamThenUnplug();

        // The dead port fails every tick; the log keeps its newest lines only, the memo too.
        ASSERT_TRUE(RunUntil([&] { return StatusLog().DroppedLines() > 0; }));
        EXPECT_TRUE(StatusLog().Lines().contains("Error on COM port"));
        EXPECT_EQ(StatusLog().Lines().size(), 61);
        EXPECT_TRUE(StatusLog().Lines().first().endsWith(" older lines dropped"));
        EXPECT_EQ(window->statusLog->toPlainText(), StatusLog().Lines().join('\n'));

        // As specified, a Stop that fails leaves the acquisition running.
        window->onCyclicStopClicked();
        EXPECT_EQ(StatusLog().Lines().last(), "Stop Cyclic Time\t...   FAIL");
        EXPECT_TRUE(window->acquisitionTimer->isActive());
        EXPECT_FALSE(window->deviceTypeGroup->isEnabled());

        way.closeIt(*window);
        EXPECT_FALSE(window->acquisitionTimer->isActive());
        EXPECT_EQ(window->acquisitionProgress->value(), 0);
        EXPECT_FALSE(WindowLink().PortIsOpen());
        const QStringList afterClose = StatusLog().Lines();
        QTest::qWait(150); // fifteen ticks of the old timer
        EXPECT_EQ(StatusLog().Lines(), afterClose) << "no tick after the port is closed";
        if (std::string(way.name) == "CLOSE") {
            EXPECT_EQ(afterClose, QStringList({"Serial port deactive"}));
            EXPECT_EQ(Enabled(), QList<bool>(6, false));
        }

        // A new unit: START leaves no timer behind, and its stream starts and stops cleanly.
        StartOnSim();
        EXPECT_EQ(StatusLog().Lines(), QStringList({"Serial port active"}));
        EXPECT_FALSE(window->acquisitionTimer->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        window->positionList->clear();
        window->onCyclicStartClicked();
        EXPECT_TRUE(window->acquisitionTimer->isActive());
        EXPECT_FALSE(window->deviceTypeGroup->isEnabled());
        EXPECT_TRUE(RunUntil([&] { return MemoLines() >= 2; }));
        window->onCyclicStopClicked();
        EXPECT_EQ(StatusLog().Lines().last(), "Stop Cyclic Time\t...   OK");
        EXPECT_FALSE(window->acquisitionTimer->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        window->onCloseClicked();
    }
}

} // namespace
