// The trend window of the real main window, fed by the virtual unit's stream: pause, zoom,
// scrolling back, the cursor, the Y range and the exports.
#include "app/trend_window.h"
#include "tests/app/window_fixture.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <functional>

namespace {

class TrendWindowTest : public SimWindowTest
{
protected:
    static bool RunUntil(const std::function<bool()> &done, int timeoutMs = 8000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        return done();
    }
    QStringList ListLines() const
    {
        return TextLines(Find<QPlainTextEdit>(*window, "positionList"));
    }
    TrendWindow *OpenTrend()
    {
        Click(*window, "trendButton");
        auto *trend = Find<TrendWindow>(*window, "trendWindow");
        EXPECT_TRUE(trend->isVisible());
        return trend;
    }
    static QChart *Chart(const TrendWindow &trend)
    {
        return Find<QChartView>(trend, "trendChart")->chart();
    }
    // How many points the chart draws.
    static int Drawn(const TrendWindow &trend)
    {
        return qobject_cast<QLineSeries *>(Chart(trend)->series().front())->count();
    }
    static std::pair<qint64, qint64> TimeRange(const TrendWindow &trend)
    {
        auto *axis = qobject_cast<QDateTimeAxis *>(Chart(trend)->axes(Qt::Horizontal).front());
        return {axis->min().toMSecsSinceEpoch(), axis->max().toMSecsSinceEpoch()};
    }
    static std::pair<double, double> ValueRange(const TrendWindow &trend)
    {
        auto *axis = qobject_cast<QValueAxis *>(Chart(trend)->axes(Qt::Vertical).front());
        return {axis->min(), axis->max()};
    }
    // Where a point of the trend is drawn, in the chart view's viewport.
    static QPoint Pixel(const TrendWindow &trend, qint64 timeMs, double value)
    {
        auto *view = Find<QChartView>(trend, "trendChart");
        QChart *chart = view->chart();
        const QPointF at = chart->mapToPosition(QPointF(timeMs, value), chart->series().front());
        return view->mapFromScene(chart->mapToScene(at));
    }
    static void Mouse(QWidget *viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button =
            type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton::LeftButton;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // A drag with the left button across the plot from x `fromX` to `toX`, top to bottom, or
    // flat across its middle.
    static void Drag(const TrendWindow &trend, int fromX, int toX, bool flat = false)
    {
        auto *view = Find<QChartView>(trend, "trendChart");
        const QRect area =
            view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect();
        const QPoint from(fromX, flat ? area.center().y() : area.top() + 2);
        const QPoint to(toX, flat ? area.center().y() : area.bottom() - 2);
        QWidget *viewport = view->viewport();
        Mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The counts of the position frames the unit sent, in order.
    std::vector<std::int32_t> SentCounts()
    {
        sim->Sync();
        std::vector<std::int32_t> counts;
        for (const DeviceFrame &frame : sim->Sent())
            if (std::equal(frame.begin() + 3, frame.begin() + 6, "POS"))
                counts.push_back(DataToValue(FrameDataOf(frame)));
        return counts;
    }
    struct CsvRow
    {
        qint64 timeMs;
        std::int32_t count;
        double value;
        QString unit;
    };
    // Reads an exported CSV back; fails the test on any row that does not parse.
    static std::vector<CsvRow> ReadCsv(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_EQ(lines.value(0), "time,count,value,unit\r");
        std::vector<CsvRow> rows;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            EXPECT_TRUE(lines[i].endsWith('\r')) << i;
            const QList<QByteArray> fields = lines[i].trimmed().split(',');
            EXPECT_EQ(fields.size(), 4) << lines[i].toStdString();
            if (fields.size() != 4)
                continue;
            const QDateTime time =
                QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
            EXPECT_TRUE(time.isValid() && time.timeSpec() == Qt::UTC) << fields[0].toStdString();
            bool countOk = false, valueOk = false;
            rows.push_back({time.toMSecsSinceEpoch(), fields[1].toInt(&countOk),
                            fields[2].toDouble(&valueOk), QString::fromLatin1(fields[3])});
            EXPECT_TRUE(countOk && valueOk) << lines[i].toStdString();
        }
        return rows;
    }
};

TEST_F(TrendWindowTest, AStreamIsFollowedPausedZoomedScrolledAndExported)
{
    StartOnSim();
    Click(DeviceTypeRadio(*window, E_Incr)); // a decimal display in millimetres
    TrendWindow *trend = OpenTrend();
    QTemporaryDir dir;
    QString exportPath;
    trend->SaveFileDialog = [&](const QString &, const QString &) { return exportPath; };
    trend->ShowErrorBox = [](const QString &error) { ADD_FAILURE() << error.toStdString(); };

    Find<QLineEdit>(*window, "cycleTimeEdit")->setText("100");
    Click(*window, "cyclicStartButton");
    ASSERT_TRUE(RunUntil([&] { return ListLines().size() >= 20; }));
    // Following: the view ends at the newest position, a minute wide.
    ASSERT_TRUE(RunUntil([&] { return Drawn(*trend) >= 20; }));
    EXPECT_EQ(TimeRange(*trend).second - TimeRange(*trend).first, 60'000);

    Click(*trend, "trendPauseButton");
    EXPECT_EQ(Find<QPushButton>(*trend, "trendPauseButton")->text(), "Resume");
    const auto paused = TimeRange(*trend);
    const qsizetype linesAtPause = ListLines().size();
    ASSERT_TRUE(RunUntil([&] { return ListLines().size() >= linesAtPause + 5; }));
    QTest::qWait(250); // a following view would have redrawn by now
    EXPECT_EQ(TimeRange(*trend), paused) << "a paused view holds while positions arrive";

    // Zoom: a drag over six tenths of a second of the positions held at the pause, top to
    // bottom: the time range is what was dragged over, give or take a pixel.
    const QRectF area = Chart(*trend)->plotArea();
    const double msPerPixel = 60'000.0 / area.width();
    const qint64 dragFrom = paused.second - 1200, dragTo = paused.second - 600;
    Drag(*trend, Pixel(*trend, dragFrom, 0).x(), Pixel(*trend, dragTo, 0).x());
    const auto zoomed = TimeRange(*trend);
    EXPECT_NEAR(static_cast<double>(zoomed.first), static_cast<double>(dragFrom), 2 * msPerPixel);
    EXPECT_NEAR(static_cast<double>(zoomed.second), static_cast<double>(dragTo), 2 * msPerPixel);

    // Scrolled back to the oldest position, the view keeps its width.
    auto *bar = Find<QScrollBar>(*trend, "trendScrollBar");
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    const auto scrolled = TimeRange(*trend);
    EXPECT_EQ(scrolled.second - scrolled.first, zoomed.second - zoomed.first);

    // The visible range as CSV: the first positions the unit sent, in its counts, with the
    // values the position list shows, in millimetres.
    exportPath = dir.filePath("trend.csv");
    Click(*trend, "trendExportCsvButton");
    const std::vector<CsvRow> rows = ReadCsv(exportPath);
    Click(*window, "cyclicStopButton");
    const std::vector<std::int32_t> sent = SentCounts();
    const QStringList list = ListLines();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front().timeMs, scrolled.first);
    ASSERT_LT(rows.size(), static_cast<std::size_t>(list.size())) << "only the visible range";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(rows[i].timeMs, scrolled.first);
        EXPECT_LE(rows[i].timeMs, scrolled.second);
        ASSERT_LT(i, sent.size());
        EXPECT_EQ(rows[i].count, sent[i]);
        EXPECT_EQ(rows[i].value, QLocale::system().toDouble(list[static_cast<qsizetype>(i)]));
        EXPECT_EQ(rows[i].unit, "mm");
    }

    // The cursor on the second row's point reads its time and value.
    Mouse(Find<QChartView>(*trend, "trendChart")->viewport(), QEvent::MouseMove,
          Pixel(*trend, rows[1].timeMs, rows[1].value), Qt::NoButton);
    const QString cursor = Find<QLabel>(*trend, "trendCursorLabel")->text();
    EXPECT_TRUE(
        cursor.startsWith(QDateTime::fromMSecsSinceEpoch(rows[1].timeMs).toString("HH:mm:ss.zzz")))
        << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(QStringLiteral("count %1").arg(rows[1].count)))
        << cursor.toStdString();

    // The picture of what shows.
    exportPath = dir.filePath("trend.png");
    Click(*trend, "trendExportPngButton");
    QImage picture;
    ASSERT_TRUE(picture.load(exportPath));
    EXPECT_EQ(picture.size(), Find<QChartView>(*trend, "trendChart")->size());

    // Reset: the minute again, still paused; Resume follows the newest position again.
    Click(*trend, "trendResetZoomButton");
    EXPECT_EQ(TimeRange(*trend).second - TimeRange(*trend).first, 60'000);
    EXPECT_FALSE(trend->Following());
    Click(*trend, "trendPauseButton");
    EXPECT_EQ(Find<QPushButton>(*trend, "trendPauseButton")->text(), "Pause");
    EXPECT_GT(TimeRange(*trend).second, paused.second);

    // A flat drag zooms in time alone: the Y range stays automatic.
    const auto following = TimeRange(*trend);
    Drag(*trend, Pixel(*trend, following.second - 2000, 0).x(),
         Pixel(*trend, following.second - 1000, 0).x(), true);
    EXPECT_NEAR(static_cast<double>(TimeRange(*trend).second - TimeRange(*trend).first), 1000,
                4 * msPerPixel);
    EXPECT_EQ(ValueRange(*trend).first, Find<QDoubleSpinBox>(*trend, "trendYMinBox")->value());
}

TEST_F(TrendWindowTest, SingleReadsGoInAndTheYRangeCanBeFixed)
{
    StartOnSim({"--still", "--param", "POS=-1234"});
    Click(*window, "positionReadButton"); // before the trend was ever opened
    Click(*window, "positionReadButton");
    TrendWindow *trend = OpenTrend();
    // Both are held; at the same instant and value, one point draws them.
    EXPECT_TRUE(Find<QLabel>(*trend, "trendPointsLabel")->text().startsWith("2 positions held"));
    const auto automatic = ValueRange(*trend);
    EXPECT_LT(automatic.first, -1234);
    EXPECT_GT(automatic.second, -1234);

    Find<QCheckBox>(*trend, "trendAutoYCheckBox")->click();
    Find<QDoubleSpinBox>(*trend, "trendYMinBox")->setValue(-5000);
    Find<QDoubleSpinBox>(*trend, "trendYMaxBox")->setValue(100);
    trend->Redraw();
    EXPECT_EQ(ValueRange(*trend), std::make_pair(-5000.0, 100.0));
}

TEST_F(TrendWindowTest, TheTrendButtonSitsInAnEmptyPlace)
{
    auto *button = Find<QPushButton>(*window, "trendButton");
    EXPECT_TRUE(button->isEnabled()); // no port is needed to look at the trend
    EXPECT_TRUE(window->rect().contains(button->geometry()));
    for (QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (other != button && !other->isWindow() && !other->isHidden())
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();
}

TEST_F(TrendWindowTest, CtrlTOpensTheTrend)
{
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(window->findChild<TrendWindow *>(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    auto *trend = window->findChild<TrendWindow *>();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
}

} // namespace
