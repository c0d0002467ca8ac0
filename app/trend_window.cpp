/*
 * Draws a live position trend over a series of timed points, thinned to the pixel width of the
 * plot. Scrolling, zooming, pausing and choosing a span change a small shared state (the view's
 * start and end in milliseconds, the following flag and an optional Y zoom), and Redraw then
 * rebuilds the axes, the line, the scroll bar and the cursor from it. While following, the view
 * ends at the newest point; scrolling or zooming stops that. SeriesGrew announces new points and
 * merges bursts into one timed redraw. The exports use the same view limits or the picture on
 * screen.
 */
#include "app/trend_window.h"
#include "app/screen_fit.h"

#include "files/whole_file.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

const QString PauseCaption = QStringLiteral("Pause");
const QString ResumeCaption = QStringLiteral("Resume");
constexpr int RedrawEveryMs = 100;
// A drag shorter than this, either way, is a click, not a zoom.
constexpr int ZoomThresholdPx = 4;

struct Span
{
    const char *caption;
    std::int64_t ms;
};
// The span box is filled in this order, so its index is also the index into this table; the first
// entry is the span at start.
constexpr Span Spans[] = {{"1 min", 60'000},
                          {"10 min", 600'000},
                          {"1 h", 3'600'000},
                          {"8 h", 28'800'000},
                          {"24 h", 86'400'000}};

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

QString TimeText(std::int64_t timeMs)
{
    // Local time, for the screen; the CSV export writes UTC instead.
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString ValueText(const TrendPoint &point)
{
    const QString unit = QString::fromLatin1(TrendUnitName(point.unit));
    return QString::number(point.value, 'g', 12) + (unit.isEmpty() ? QString() : u' ' + unit);
}

} // namespace

// The chart's view: a drag with the left button draws a rubber band and asks to zoom to it; a
// move without a button reports where the mouse is, for the cursor line. Positions are handed
// on in the chart's own coordinates.
class TrendChartView : public QChartView
{
public:
    TrendChartView(QChart *chart, QWidget *parent)
        : QChartView(chart, parent)
    {
        setRubberBand(QChartView::NoRubberBand); // ours: the chart's own would change the axes
        // Without tracking, moves arrive only while a button is held, and the cursor line would
        // not follow the mouse.
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }

    // The window sets these after construction; an unset one is skipped.
    std::function<void(const QRectF &)> zoomRequested;
    std::function<void(const QPointF &)> hovered;
    std::function<void()> left;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QChartView::mousePressEvent(event);
        dragStart_ = event->position().toPoint();
        // Made at the first press and reused. Its visibility marks a drag in progress, which the
        // move and release handlers test.
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
        band_->setGeometry(QRect(dragStart_, QSize()));
        band_->show();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        // While a drag is under way the band grows and no hover is reported, so the cursor line
        // stays where it was.
        if (band_ && band_->isVisible() && (event->buttons() & Qt::LeftButton))
            band_->setGeometry(QRect(dragStart_, at).normalized());
        else if (hovered)
            hovered(ToChart(at));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !band_ || !band_->isVisible())
            return QChartView::mouseReleaseEvent(event);
        band_->hide();
        // Normalized, so a drag to the left or upwards counts too. Only the width is tested here;
        // onZoomRequested clips the rectangle to the plot and judges its height.
        const QRect dragged = QRect(dragStart_, event->position().toPoint()).normalized();
        if (dragged.width() >= ZoomThresholdPx && zoomRequested)
            zoomRequested(QRectF(ToChart(dragged.topLeft()), ToChart(dragged.bottomRight())));
        event->accept();
    }
    void leaveEvent(QEvent *event) override
    {
        if (left)
            left();
        QChartView::leaveEvent(event);
    }

private:
    QPointF ToChart(QPoint viewportPoint) const
    {
        // Two steps: viewport pixels to the scene, then the scene to the chart, the system that
        // plotArea and mapToValue work in.
        return chart()->mapFromScene(mapToScene(viewportPoint));
    }
    QRubberBand *band_ = nullptr;
    QPoint dragStart_;
};

TrendWindow::TrendWindow(const TrendSeries &series, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , series_(series)
    , spanMs_(Spans[0].ms)
{
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(QStringLiteral("Trend"));
    resize(900, 520);

    pauseButton = new QPushButton(PauseCaption, this);
    pauseButton->setObjectName(QStringLiteral("trendPauseButton"));
    pauseButton->setToolTip(
        QStringLiteral("Hold the view; positions keep arriving and can be scrolled to"));
    resetZoomButton = new QPushButton(QStringLiteral("Reset zoom"), this);
    resetZoomButton->setObjectName(QStringLiteral("trendResetZoomButton"));
    resetZoomButton->setToolTip(QStringLiteral("Back to the chosen time span; drag on the plot "
                                               "to zoom"));
    spanBox = new QComboBox(this);
    spanBox->setObjectName(QStringLiteral("trendSpanBox"));
    for (const Span &span : Spans)
        spanBox->addItem(QString::fromLatin1(span.caption));
    autoYCheckBox = new QCheckBox(QStringLiteral("Automatic Y range"), this);
    autoYCheckBox->setObjectName(QStringLiteral("trendAutoYCheckBox"));
    autoYCheckBox->setChecked(true);
    const auto makeLimitBox = [this](const char *name) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(-1e9, 1e9);
        box->setDecimals(4);
        // Disabled to match the checked automatic range; onAutoYToggled enables the boxes.
        box->setEnabled(false);
        // A number being typed takes effect when it is finished, not at each key, so the axis does
        // not jump through half-typed limits.
        box->setKeyboardTracking(false);
        return box;
    };
    yMinBox = makeLimitBox("trendYMinBox");
    yMaxBox = makeLimitBox("trendYMaxBox");
    exportCsvButton = new QPushButton(QStringLiteral("Export CSV..."), this);
    exportCsvButton->setObjectName(QStringLiteral("trendExportCsvButton"));
    exportCsvButton->setToolTip(QStringLiteral("The positions of the visible time range"));
    exportPngButton = new QPushButton(QStringLiteral("Export PNG..."), this);
    exportPngButton->setObjectName(QStringLiteral("trendExportPngButton"));
    exportPngButton->setToolTip(QStringLiteral("The chart as it shows"));

    chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    line = new QLineSeries(chart);
    line->setPen(QPen(QColor(200, 30, 30), 1));
    chart->addSeries(line);
    timeAxis = new QDateTimeAxis(chart);
    timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis->setTickCount(7);
    valueAxis = new QValueAxis(chart);
    // The line and both axes must belong to the chart before the line can be attached to the axes.
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    line->attachAxis(timeAxis);
    line->attachAxis(valueAxis);
    // The cursor items are children of the chart, so they are placed in chart coordinates; the Z
    // value keeps them above the plotted line.
    cursorLine = new QGraphicsLineItem(chart);
    cursorLine->setPen(QPen(QColor(30, 90, 200), 1, Qt::DashLine));
    cursorLine->setZValue(10);
    cursorLine->hide();
    cursorText = new QGraphicsSimpleTextItem(chart);
    cursorText->setBrush(QColor(30, 90, 200));
    cursorText->setZValue(10);
    cursorText->hide();

    // The view takes ownership of the chart, and with it of the series, the axes and the cursor
    // items.
    chartView = new TrendChartView(chart, this);
    chartView->setObjectName(QStringLiteral("trendChart"));
    chartView->setRenderHint(QPainter::Antialiasing, false); // thousands of segments a frame
    chartView->zoomRequested = [this](const QRectF &rect) { onZoomRequested(rect); };
    chartView->hovered = [this](const QPointF &at) { onHovered(at); };
    chartView->left = [this] { onLeft(); };
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setObjectName(QStringLiteral("trendScrollBar"));
    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName(QStringLiteral("trendCursorLabel"));
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pointsLabel = new QLabel(this);
    pointsLabel->setObjectName(QStringLiteral("trendPointsLabel"));
    pointsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *controls = new QHBoxLayout;
    controls->addWidget(pauseButton);
    controls->addWidget(resetZoomButton);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(QStringLiteral("Span:"), this));
    controls->addWidget(spanBox);
    controls->addSpacing(12);
    controls->addWidget(autoYCheckBox);
    controls->addWidget(new QLabel(QStringLiteral("Y from"), this));
    controls->addWidget(yMinBox);
    controls->addWidget(new QLabel(QStringLiteral("to"), this));
    controls->addWidget(yMaxBox);
    controls->addStretch(1);
    controls->addWidget(exportCsvButton);
    controls->addWidget(exportPngButton);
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
    // Connected only after all widgets exist and have their first values: filling the span box and
    // checking the box above would otherwise run handlers, and so Redraw, on a half-built window.
    connect(redrawTimer, &QTimer::timeout, this, &TrendWindow::Redraw);
    connect(pauseButton, &QPushButton::clicked, this, &TrendWindow::onPauseClicked);
    connect(resetZoomButton, &QPushButton::clicked, this, &TrendWindow::onResetZoomClicked);
    connect(exportCsvButton, &QPushButton::clicked, this, &TrendWindow::onExportCsvClicked);
    connect(exportPngButton, &QPushButton::clicked, this, &TrendWindow::onExportPngClicked);
    connect(spanBox, &QComboBox::currentIndexChanged, this, &TrendWindow::onSpanChosen);
    connect(autoYCheckBox, &QCheckBox::toggled, this, &TrendWindow::onAutoYToggled);
    for (QDoubleSpinBox *box : {yMinBox, yMaxBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TrendWindow::ScheduleRedraw);
    connect(scrollBar, &QScrollBar::valueChanged, this, &TrendWindow::onScrolled);
    // A new plot width means new columns.
    connect(chart, &QChart::plotAreaChanged, this, &TrendWindow::ScheduleRedraw);

    // Sets the first view limits, which scrolling, zooming and the exports rely on.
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
    // This drawing also covers a request still waiting on the timer.
    redrawTimer->stop();
    // While following, the limits are derived afresh from the newest point, or from the clock when
    // there is none. Paused, they are used as they stand, so whoever pauses must leave them valid.
    if (following_) {
        viewToMs_ = series_.Empty() ? QDateTime::currentMSecsSinceEpoch() : series_.Back().timeMs;
        viewFromMs_ = viewToMs_ - spanMs_;
    }
    // One column per pixel; the plot can have no width before the first layout, hence at least 1.
    const int columns = std::max(1, static_cast<int>(chart->plotArea().width()));
    const std::vector<TrendPoint> points =
        series_.MinMaxColumns(viewFromMs_, viewToMs_, columns, true);

    QList<QPointF> drawn;
    drawn.reserve(static_cast<qsizetype>(points.size()));
    // Starting crossed over, the two satisfy lowest <= highest only once a visible value was seen.
    // A NaN changes neither, because comparisons with it are false.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    TrendUnit unit = TrendUnit::None;
    for (const TrendPoint &point : points) {
        drawn.append(QPointF(static_cast<qreal>(point.timeMs), point.value));
        // Points outside the view are drawn but do not stretch the automatic range. The unit of
        // the last visible point names the axis.
        if (point.timeMs >= viewFromMs_ && point.timeMs <= viewToMs_) {
            lowest = std::min(lowest, point.value);
            highest = std::max(highest, point.value);
            unit = point.unit;
        }
    }
    double yFrom = 0, yTo = 1;
    int yTicks = 5;
    // A dragged zoom wins over the fixed limits, and those over the automatic range; with nothing
    // visible the automatic range stays 0 to 1.
    if (zoomedY_) {
        std::tie(yFrom, yTo) = *zoomedY_;
    } else if (!autoYCheckBox->isChecked()) {
        yFrom = yMinBox->value();
        yTo = yMaxBox->value();
    } else if (lowest <= highest) {
        // A twentieth of the height is added at both ends. A constant value has no height, so it
        // gets 1 either way: steady at 20 is shown from 19 to 21.
        const double margin = highest > lowest ? (highest - lowest) * 0.05 : 1.0;
        yTicks = NiceRange(lowest - margin, highest + margin, yFrom, yTo);
    }
    if (!(yTo > yFrom))
        yTo = yFrom + 1; // a fixed range typed upside down still shows something

    // Every change of an axis maps the series' points anew: the old points go first, the axes
    // change on an empty series, and the new points are mapped once.
    line->clear();
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(viewFromMs_),
                       QDateTime::fromMSecsSinceEpoch(viewToMs_));
    // Over an hour the seconds are noise; within a few seconds the milliseconds are not.
    const std::int64_t shownMs = viewToMs_ - viewFromMs_;
    // Above six hours the date is shown as well, so the 8 h and 24 h spans have it; below ten
    // seconds the milliseconds appear.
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
        // With signals blocked, these writes do not pass for the operator's edits and schedule
        // another redraw.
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
    // Last, because the bar reads the limits and the cursor maps through the axes set above.
    UpdateScrollBar();
    PlaceCursor();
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

void TrendWindow::SetFollowing(bool following)
{
    // Changes only the flag and the caption; the caller adjusts the limits and calls Redraw.
    following_ = following;
    pauseButton->setText(following ? PauseCaption : ResumeCaption);
}

void TrendWindow::onPauseClicked()
{
    if (following_) {
        SetFollowing(false);
    } else {
        SetFollowing(true);
        // A Y zoom is set only together with a pause and dropped here on resuming, so a following
        // view never has one. Redraw moves the time limits to the newest point.
        zoomedY_.reset();
    }
    Redraw();
}

void TrendWindow::onResetZoomClicked()
{
    zoomedY_.reset();
    if (!following_) {
        // Paused it stays paused: the span again, ending where the view ended.
        viewFromMs_ = viewToMs_ - spanMs_;
    }
    Redraw();
}

void TrendWindow::onSpanChosen(int index)
{
    // A combo box reports -1 when nothing is selected.
    if (index < 0 || index >= static_cast<int>(std::size(Spans)))
        return;
    spanMs_ = Spans[index].ms;
    // Paused, the right edge holds and the start moves; a Y zoom stays in force.
    if (!following_)
        viewFromMs_ = viewToMs_ - spanMs_;
    Redraw();
}

void TrendWindow::onAutoYToggled(bool automatic)
{
    // The boxes already hold the last automatic range, so editing starts from there. Dropping the
    // zoom matters because it would override either choice in Redraw.
    yMinBox->setEnabled(!automatic);
    yMaxBox->setEnabled(!automatic);
    zoomedY_.reset();
    Redraw();
}

void TrendWindow::onZoomRequested(const QRectF &chartRect)
{
    // What was dragged over, within the plot; a flat drag (a rectangle of no height) too.
    const QRectF area = chart->plotArea();
    const qreal left = std::max(chartRect.left(), area.left());
    const qreal right = std::min(chartRect.right(), area.right());
    const qreal top = std::max(chartRect.top(), area.top());
    const qreal bottom = std::min(chartRect.bottom(), area.bottom());
    // Tested again after clipping: a long drag may have crossed only a sliver of the plot, or
    // none.
    if (right - left < ZoomThresholdPx)
        return;
    const QPointF topLeft = chart->mapToValue(QPointF(left, top), line);
    const QPointF bottomRight = chart->mapToValue(QPointF(right, bottom), line);
    // Rounded outwards to whole milliseconds, so what was dragged over stays in view: 1000.2 to
    // 1000.7 becomes 1000 to 1001.
    const auto from = static_cast<std::int64_t>(std::floor(topLeft.x()));
    const auto to = static_cast<std::int64_t>(std::ceil(bottomRight.x()));
    if (to <= from)
        return;
    // Must come before Redraw, which would replace the new time limits while following. In chart
    // coordinates Y grows downwards, so the bottom corner below supplies the lower value; a flat
    // drag keeps an earlier Y zoom.
    SetFollowing(false);
    viewFromMs_ = from;
    viewToMs_ = to;
    // A flat drag zooms in time only.
    if (bottom - top >= ZoomThresholdPx)
        zoomedY_ = std::make_pair(bottomRight.y(), topLeft.y());
    Redraw();
}

void TrendWindow::onHovered(const QPointF &chartPosition)
{
    if (!chart->plotArea().contains(chartPosition))
        return;
    const auto time = static_cast<std::int64_t>(chart->mapToValue(chartPosition, line).x());
    const std::optional<std::size_t> index = series_.Nearest(time);
    if (!index)
        return;
    // The time of the nearest point is kept, not its index or pixel. Redraw places the cursor anew
    // from it, so the line stays on its point when the axes move under a resting mouse.
    cursorTimeMs_ = series_.At(*index).timeMs;
    PlaceCursor();
}

void TrendWindow::onLeft()
{
    cursorTimeMs_.reset();
    PlaceCursor();
}

void TrendWindow::PlaceCursor()
{
    std::optional<std::size_t> index;
    // Out of view the cursor is hidden but its time is kept, so it returns when the view comes
    // back to it; leaving the chart forgets it.
    if (cursorTimeMs_ && *cursorTimeMs_ >= viewFromMs_ && *cursorTimeMs_ <= viewToMs_)
        index = series_.Nearest(*cursorTimeMs_);
    if (!index) {
        cursorLine->hide();
        cursorText->hide();
        cursorLabel->clear();
        return;
    }
    const TrendPoint &point = series_.At(*index);
    const QRectF area = chart->plotArea();
    const qreal x =
        chart->mapToPosition(QPointF(static_cast<qreal>(point.timeMs), point.value), line).x();
    cursorLine->setLine(x, area.top(), x, area.bottom());
    const QString text = TimeText(point.timeMs) + QStringLiteral("   ") + ValueText(point);
    cursorText->setText(text);
    // Beside the line, on the side with room.
    const qreal textWidth = cursorText->boundingRect().width();
    // With the plot ending at 800 and a text 150 wide, a line at 600 has its text at 606; at 700
    // it would reach 856, so it goes left, to 544.
    cursorText->setPos(x + 6 + textWidth > area.right() ? x - 6 - textWidth : x + 6,
                       area.top() + 4);
    cursorLine->show();
    cursorText->show();
    cursorLabel->setText(text + QStringLiteral("   (count %1)").arg(point.count));
}

QImage TrendWindow::ChartPicture() const
{
    // Grabs the widget as drawn, so the picture has its size on screen and includes a visible
    // cursor.
    return chartView->grab().toImage();
}

QString TrendWindow::ChooseFile(const QString &title, const QString &filter)
{
    if (SaveFileDialog)
        return SaveFileDialog(title, filter);
    return QFileDialog::getSaveFileName(this, title, QString(), filter);
}

void TrendWindow::ReportError(const QString &error)
{
    if (ShowErrorBox)
        ShowErrorBox(error);
    else
        QMessageBox::critical(this, QApplication::applicationName(), error);
}

void TrendWindow::onExportCsvClicked()
{
    const QString path =
        ChooseFile(QStringLiteral("Export trend as CSV"), QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // Read after the file dialog closes, since a following view can move while it is open. The
    // held points of the range are written, not the thinned ones on the plot.
    const std::size_t begin = series_.LowerBound(viewFromMs_);
    const std::size_t end = series_.UpperBound(viewToMs_);
    // Written in pieces: a day of positions is some 40 MB of text.
    const auto write = [&](const FileByteSink &sink) {
        // The header goes in first, so an empty range still gives a valid table.
        QByteArray chunk = QByteArrayLiteral("time,count,value,unit\r\n");
        for (std::size_t i = begin; i < end; ++i) {
            const TrendPoint &point = series_.At(i);
            // UTC, so the times stay unambiguous when local clocks change.
            chunk += QDateTime::fromMSecsSinceEpoch(point.timeMs, Qt::UTC)
                         .toString(Qt::ISODateWithMs)
                         .toLatin1();
            chunk += ',';
            chunk += QByteArray::number(point.count);
            chunk += ',';
            // A missing value leaves its field empty, which keeps the columns aligned.
            if (!std::isnan(point.value))
                chunk += QByteArray::number(point.value, 'g', 15);
            chunk += ',';
            chunk += TrendUnitName(point.unit);
            chunk += "\r\n";
            if (chunk.size() >= 64 * 1024) {
                // A refused piece ends the export at once; false passes the failure on to
                // SaveWholeFile.
                if (!sink(chunk.constData(), chunk.size()))
                    return false;
                chunk.clear();
            }
        }
        // The rest below 64 KiB, possibly nothing.
        return sink(chunk.constData(), chunk.size());
    };
    QString error;
    if (!SaveWholeFile(path, write, &error))
        ReportError(error);
}

void TrendWindow::onExportPngClicked()
{
    const QString path =
        ChooseFile(QStringLiteral("Export trend as PNG"), QStringLiteral("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    // Encoded in memory first, so the file is written and its errors are reported the same way as
    // for the CSV.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ChartPicture().save(&buffer, "PNG");
    QString error;
    if (!SaveWholeFile(path, bytes, &error))
        ReportError(error);
}
