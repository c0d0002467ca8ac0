// The unit unplugged while it streams: px550-sim killed under the real window.
#include "tests/app/form_fixture.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

class UnplugTest : public SimFormTest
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
    int MemoLines() const { return form->Memo2->toPlainText().count(QLatin1Char('\n')); }
    QList<bool> Enabled() const
    {
        QList<bool> states;
        for (QWidget *w :
             {static_cast<QWidget *>(form->GroupBox1), static_cast<QWidget *>(form->GroupBox2),
              static_cast<QWidget *>(form->GroupBox3), static_cast<QWidget *>(form->GroupBox4),
              static_cast<QWidget *>(form->Panel1), static_cast<QWidget *>(form->Panel2)})
            states << w->isEnabled();
        return states;
    }
    // Streams from the unit through the window, then pulls the plug.
    void StreamThenUnplug()
    {
        form->Edit2->setText(QStringLiteral("100"));
        form->Button4Click();
        ASSERT_TRUE(form->Timer1->isActive());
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
        std::function<void(TForm1 &)> closeIt;
    } ways[] = {
        {"CLOSE", [](TForm1 &f) { f.Button3Click(); }},
        {"EXIT", [](TForm1 &f) { f.Button1Click(); }},
        {"close box", [](TForm1 &f) { f.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        StartOnSim();
        form->show();
        StatusLog().SetMaxLines(60);
        StreamThenUnplug();

        // The dead port fails every tick; the log keeps its newest lines only, the memo too.
        ASSERT_TRUE(RunUntil([&] { return StatusLog().DroppedLines() > 0; }));
        EXPECT_TRUE(StatusLog().Lines().contains("Error on COM port"));
        EXPECT_EQ(StatusLog().Lines().size(), 61);
        EXPECT_TRUE(StatusLog().Lines().first().endsWith(" older lines dropped"));
        EXPECT_EQ(form->Memo1->toPlainText(), StatusLog().Lines().join('\n'));

        // As specified, a Stop that fails leaves the acquisition running.
        form->Button5Click();
        EXPECT_EQ(StatusLog().Lines().last(), "Stop Cyclic Time\t...   FAIL");
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_FALSE(form->GroupBox1->isEnabled());

        way.closeIt(*form);
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_EQ(form->ProgressBar1->value(), 0);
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
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        form->Memo2->clear();
        form->Button4Click();
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_FALSE(form->GroupBox1->isEnabled());
        EXPECT_TRUE(RunUntil([&] { return MemoLines() >= 2; }));
        form->Button5Click();
        EXPECT_EQ(StatusLog().Lines().last(), "Stop Cyclic Time\t...   OK");
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_EQ(Enabled(), QList<bool>(6, true));
        form->Button3Click();
    }
}

} // namespace
