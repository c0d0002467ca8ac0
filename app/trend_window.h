#pragma once
// The trend: every position the main window shows, over wall-clock time, in its own window
// beside the main one. It follows the newest positions until paused; paused (or zoomed, or
// scrolled back) it holds its view while positions keep arriving. Only what fits the plot's
// width is drawn: the store thins the visible range to its lowest and highest point per pixel
// column (position/trend_series.h).

#include "position/trend_series.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class TrendChartView;
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows `series`, which the owner fills and announces with SeriesGrew; `owner` destroys
    // this window with it.
    TrendWindow(const TrendSeries &series, QWidget *owner);
    ~TrendWindow() override;

    // Shows the window to the right of `mainWindow` the first time, where it was since.
    void ShowBeside(QWidget *mainWindow);
    // New points are in the series (or old ones gone): a following view redraws soon.
    void SeriesGrew();

    // The view as it stands: the times shown, in milliseconds since the epoch.
    std::int64_t ViewFromMs() const { return viewFromMs_; }
    std::int64_t ViewToMs() const { return viewToMs_; }
    bool Following() const { return following_; }
    // Thins and draws the view now (the window does this itself, at most ten times a second).
    void Redraw();
    // The chart as it shows now, as a picture (what "Export PNG" writes).
    QImage ChartPicture() const;

    // The save dialog and the error box; when set, they replace the standard ones (tests).
    std::function<QString(const QString &title, const QString &filter)> SaveFileDialog;
    std::function<void(const QString &)> ShowErrorBox;

    void onPauseClicked(); // pause, or resume following the newest positions
    void onResetZoomClicked();
    void onExportCsvClicked();
    void onExportPngClicked();

private:
    void onSpanChosen(int index);
    void onAutoYToggled(bool automatic);
    void onScrolled(int value);
    void onZoomRequested(const QRectF &chartRect);
    void onHovered(const QPointF &chartPosition);
    void onLeft();

    // What the constructor builds, by part (trend_window_controls.cpp, trend_window_chart.cpp).
    void MakeControls();
    QHBoxLayout *ControlsRow();
    void ConnectControls();
    void MakeChart();

    // The Y axis of a redraw: from a zoom, the typed limits or round ones around what shows.
    struct YRange
    {
        double from = 0, to = 1;
        int ticks = 5;
    };
    YRange ChosenYRange(double lowest, double highest) const;

    void SetFollowing(bool following);
    void ScheduleRedraw();
    void UpdateScrollBar();
    void PlaceCursor();
    QString ChooseFile(const QString &title, const QString &filter);
    void ReportError(const QString &error);

    const TrendSeries &series_;
    QPushButton *pauseButton;
    QPushButton *resetZoomButton;
    QComboBox *spanBox;
    QCheckBox *autoYCheckBox;
    QDoubleSpinBox *yMinBox, *yMaxBox;
    QPushButton *exportCsvButton, *exportPngButton;
    TrendChartView *chartView;
    QScrollBar *scrollBar;
    QLabel *cursorLabel;
    QLabel *pointsLabel;
    QChart *chart;
    QLineSeries *line;
    QDateTimeAxis *timeAxis;
    QValueAxis *valueAxis;
    QGraphicsLineItem *cursorLine;
    QGraphicsSimpleTextItem *cursorText;
    QTimer *redrawTimer;

    bool placed_ = false;
    bool following_ = true;
    std::int64_t spanMs_ = 0; // the span box's, set with the box
    std::int64_t viewFromMs_ = 0, viewToMs_ = 0;
    std::optional<std::pair<double, double>> zoomedY_; // from a rubber band; none: the Y mode's
    std::optional<std::int64_t> cursorTimeMs_;         // the point under the cursor line
    std::int64_t scrollUnitMs_ = 1;                    // what one step of the scroll bar is
};
