// Our addition: the trend. Every position the window shows, by a single read or a stream, goes
// into the trend's store with its wall-clock time and its value in the unit the display shows;
// "Trend..." (Ctrl+T) opens the window that draws it. Nothing here talks to the unit.
#include "app/main_window.h"

#include "app/trend_window.h"
#include "panels/design_controls.h"
#include "position/unit_display.h"

#include <QDateTime>
#include <QPushButton>
#include <QShortcut>
#include <cmath>
#include <limits>

void MainWindow::CreateTrendControls()
{
    // Below "Unit profile...", in the empty foot of the left column.
    trendButton = MakeButton(this, "trendButton", {8, 672, 105, 25}, QStringLiteral("Trend..."));
    trendButton->setToolTip(QStringLiteral("The positions over time: pause, zoom, export "
                                           "(Ctrl+T)"));
    connect(trendButton, &QPushButton::clicked, this, &MainWindow::onTrendClicked);
    auto *trendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trendShortcut, &QShortcut::activated, this, &MainWindow::onTrendClicked);
}

void MainWindow::onTrendClicked()
{
    if (!trendWindow)
        trendWindow = new TrendWindow(trendSeries, this);
    trendWindow->ShowBeside(this);
}

void MainWindow::AddToTrend(std::int64_t count)
{
    const UnitDisplay display = DisplayOf(UnitModel);
    const std::optional<double> value = PositionValue(display, count);
    trendSeries.Append({QDateTime::currentMSecsSinceEpoch(),
                        value ? *value : std::numeric_limits<double>::quiet_NaN(),
                        static_cast<std::int32_t>(count),
                        TrendUnitNamed(PositionUnitName(display))});
    if (trendWindow)
        trendWindow->SeriesGrew();
}
