// The trend's view: the times it shows (following, or held), the thinned redraw of them and
// the scroll bar over the whole history. The parts are beside it: trend_window_controls.cpp,
// trend_window_chart.cpp, trend_window_cursor.cpp, trend_window_export.cpp.
#include "app/trend_window.h"
#include "app/screen_fit.h"
#include "app/trend_chart_view.h"

#include <QChart>
#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

constexpr int RedrawEveryMs = 100;

// Widens [low, high] to whole steps of 1, 2 or 5 times a power of ten, about four of them;
// returns the number of ticks.
int NiceRange(double low, double high, double &niceLow, double &niceHigh)
{
    // Needs high > low, or the logarithm has no finite result. For 0 to 7.3 the rough step is
    // 1.825, which rounds up to 2; the range becomes 0 to 8 with 5 ticks.
    const double rough = (high - low) / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
    niceLow = std::floor(low / step) * step;
    niceHigh = std::ceil(high / step) * step;
    return static_cast<int>(std::lround((niceHigh - niceLow) / step)) + 1;
}

} // namespace

TrendWindow::TrendWindow(const TrendSeries &series, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , series_(series)
{
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(QStringLiteral("Trend"));
    resize(900, 520);

    // Made in the order of the focus chain: the controls, the chart, what is under it.
    MakeControls();
    MakeChart();
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setObjectName(QStringLiteral("trendScrollBar"));
    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName(QStringLiteral("trendCursorLabel"));
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pointsLabel = new QLabel(this);
    pointsLabel->setObjectName(QStringLiteral("trendPointsLabel"));
    pointsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QHBoxLayout *controls = ControlsRow();
    auto *footer = new QHBoxLayout;
    footer->addWidget(cursorLabel, 1);
    footer->addWidget(pointsLabel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chartView, 1);
    layout->addWidget(scrollBar);
    layout->addLayout(footer);

    redrawTimer = new QTimer(this);
    redrawTimer->setSingleShot(true);
    redrawTimer->setInterval(RedrawEveryMs);
    connect(redrawTimer, &QTimer::timeout, this, &TrendWindow::Redraw);
    ConnectControls();
    connect(scrollBar, &QScrollBar::valueChanged, this, &TrendWindow::onScrolled);
    // A new plot width means new columns.
    connect(chart, &QChart::plotAreaChanged, this, &TrendWindow::ScheduleRedraw);

    Redraw();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::ShowBeside(QWidget *mainWindow)
{
    // Placed at the first showing only; later the window stays where the operator moved it.
    if (!placed_) {
        placed_ = true;
        PlaceBeside(this, mainWindow);
    }
    show();
    raise();
    activateWindow();
    Redraw();
}

void TrendWindow::SeriesGrew()
{
    if (isHidden())
        return; // drawn afresh when shown
    if (following_)
        ScheduleRedraw();
    else
        UpdateScrollBar(); // the view holds; only the history behind the bar grows
}

void TrendWindow::ScheduleRedraw()
{
    // A running timer is not restarted, so a steady stream of points cannot keep putting the
    // redraw off; at worst it comes 100 ms after the first request.
    if (!redrawTimer->isActive())
        redrawTimer->start();
}

void TrendWindow::Redraw()
{
    redrawTimer->stop();
    if (following_) {
        viewToMs_ = series_.Empty() ? QDateTime::currentMSecsSinceEpoch() : series_.Back().timeMs;
        viewFromMs_ = viewToMs_ - spanMs_;
    }
    const int columns = std::max(1, static_cast<int>(chart->plotArea().width()));
    const std::vector<TrendPoint> points =
        series_.MinMaxColumns(viewFromMs_, viewToMs_, columns, true);

    QList<QPointF> drawn;
    drawn.reserve(static_cast<qsizetype>(points.size()));
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    TrendUnit unit = TrendUnit::None;
    for (const TrendPoint &point : points) {
        drawn.append(QPointF(static_cast<qreal>(point.timeMs), point.value));
        if (point.timeMs >= viewFromMs_ && point.timeMs <= viewToMs_) {
            lowest = std::min(lowest, point.value);
            highest = std::max(highest, point.value);
            unit = point.unit;
        }
    }
    const auto [yFrom, yTo, yTicks] = ChosenYRange(lowest, highest);

    // Every change of an axis maps the series' points anew: the old points go first, the axes
    // change on an empty series, and the new points are mapped once.
    line->clear();
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(viewFromMs_),
                       QDateTime::fromMSecsSinceEpoch(viewToMs_));
    // Over an hour the seconds are noise; within a few seconds the milliseconds are not.
    const std::int64_t shownMs = viewToMs_ - viewFromMs_;
    const QString format = shownMs > 6 * 3'600'000 ? QStringLiteral("dd.MM. HH:mm")
                           : shownMs < 10'000      ? QStringLiteral("HH:mm:ss.zzz")
                                                   : QStringLiteral("HH:mm:ss");
    if (timeAxis->format() != format)
        timeAxis->setFormat(format);
    if (valueAxis->tickCount() != yTicks)
        valueAxis->setTickCount(yTicks);
    valueAxis->setRange(yFrom, yTo);
    line->replace(drawn);
    if (!zoomedY_ && autoYCheckBox->isChecked()) {
        // The boxes show the range in use, to be edited from there once fixed.
        const QSignalBlocker quietMin(yMinBox), quietMax(yMaxBox);
        yMinBox->setValue(yFrom);
        yMaxBox->setValue(yTo);
    }
    const QString unitName = QString::fromLatin1(TrendUnitName(unit));
    const QString title = unitName.isEmpty() ? QStringLiteral("count")
                                             : QStringLiteral("Position [%1]").arg(unitName);
    if (valueAxis->titleText() != title)
        valueAxis->setTitleText(title);

    pointsLabel->setText(QStringLiteral("%1 positions held, %2 drawn%3")
                             .arg(series_.Size())
                             .arg(drawn.size())
                             .arg(following_ ? QString() : QStringLiteral("; paused")));
    UpdateScrollBar();
    PlaceCursor();
}

TrendWindow::YRange TrendWindow::ChosenYRange(double lowest, double highest) const
{
    YRange range;
    if (zoomedY_) {
        std::tie(range.from, range.to) = *zoomedY_;
    } else if (!autoYCheckBox->isChecked()) {
        range.from = yMinBox->value();
        range.to = yMaxBox->value();
    } else if (lowest <= highest) {
        const double margin = highest > lowest ? (highest - lowest) * 0.05 : 1.0;
        range.ticks = NiceRange(lowest - margin, highest + margin, range.from, range.to);
    }
    if (!(range.to > range.from))
        range.to = range.from + 1; // a fixed range typed upside down still shows something
    return range;
}

void TrendWindow::UpdateScrollBar()
{
    // Without the blocker, moving the bar from here would reach onScrolled, which takes it for the
    // operator's hand and stops following.
    const QSignalBlocker quiet(scrollBar);
    if (series_.Empty()) {
        scrollBar->setRange(0, 0);
        return;
    }
    // The bar spans the history; its value is where the view starts. Steps are as coarse as
    // the bar's int range needs them.
    const std::int64_t first = series_.Front().timeMs;
    const std::int64_t width = std::max<std::int64_t>(1, viewToMs_ - viewFromMs_);
    // A view reaching past the newest point lengthens the history, so its start still has a place
    // on the bar.
    const std::int64_t last = std::max(series_.Back().timeMs, viewToMs_);
    const std::int64_t history = std::max<std::int64_t>(0, last - width - first);
    // Rounded up so the range never exceeds a thousand million steps: a history of 2592000000 ms
    // gives 3 ms a step and a maximum of 864000000.
    scrollUnitMs_ = std::max<std::int64_t>(1, (history + 1'000'000'000 - 1) / 1'000'000'000);
    scrollBar->setRange(0, static_cast<int>(history / scrollUnitMs_));
    scrollBar->setPageStep(
        static_cast<int>(std::clamp<std::int64_t>(width / scrollUnitMs_, 1, 1'000'000'000)));
    scrollBar->setSingleStep(std::max(1, scrollBar->pageStep() / 10));
    // A view that starts before the first point, as when following a series shorter than the span,
    // sits at 0.
    scrollBar->setValue(
        static_cast<int>(std::max<std::int64_t>(0, viewFromMs_ - first) / scrollUnitMs_));
}

void TrendWindow::onScrolled(int value)
{
    if (series_.Empty())
        return;
    // Scrolled by the operator: the view holds where it was taken to.
    const std::int64_t width = viewToMs_ - viewFromMs_;
    SetFollowing(false);
    // The reverse of the division in UpdateScrollBar, with the same step: at 3 ms a step, value
    // 100 is 300 ms after the first point. Redraw then sets the bar to the same value, so it does
    // not jump under the mouse.
    viewFromMs_ = series_.Front().timeMs + static_cast<std::int64_t>(value) * scrollUnitMs_;
    viewToMs_ = viewFromMs_ + width;
    Redraw();
}
