// The trend's controls above the chart: pause and resume, back to the chosen span, the span,
// the Y range (automatic or typed) and the two exports.
#include "app/trend_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString PauseCaption = QStringLiteral("Pause");
const QString ResumeCaption = QStringLiteral("Resume");

struct Span
{
    const char *caption;
    std::int64_t ms;
};
constexpr Span Spans[] = {{"1 min", 60'000},
                          {"10 min", 600'000},
                          {"1 h", 3'600'000},
                          {"8 h", 28'800'000},
                          {"24 h", 86'400'000}};

} // namespace

void TrendWindow::MakeControls()
{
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
    spanMs_ = Spans[0].ms; // the box shows the first span
    autoYCheckBox = new QCheckBox(QStringLiteral("Automatic Y range"), this);
    autoYCheckBox->setObjectName(QStringLiteral("trendAutoYCheckBox"));
    autoYCheckBox->setChecked(true);
    const auto makeLimitBox = [this](const char *name) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(-1e9, 1e9);
        box->setDecimals(4);
        box->setEnabled(false);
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
}

QHBoxLayout *TrendWindow::ControlsRow()
{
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
    return controls;
}

void TrendWindow::ConnectControls()
{
    connect(pauseButton, &QPushButton::clicked, this, &TrendWindow::onPauseClicked);
    connect(resetZoomButton, &QPushButton::clicked, this, &TrendWindow::onResetZoomClicked);
    connect(exportCsvButton, &QPushButton::clicked, this, &TrendWindow::onExportCsvClicked);
    connect(exportPngButton, &QPushButton::clicked, this, &TrendWindow::onExportPngClicked);
    connect(spanBox, &QComboBox::currentIndexChanged, this, &TrendWindow::onSpanChosen);
    connect(autoYCheckBox, &QCheckBox::toggled, this, &TrendWindow::onAutoYToggled);
    for (QDoubleSpinBox *box : {yMinBox, yMaxBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TrendWindow::ScheduleRedraw);
}

void TrendWindow::SetFollowing(bool following)
{
    following_ = following;
    pauseButton->setText(following ? PauseCaption : ResumeCaption);
}

void TrendWindow::onPauseClicked()
{
    if (following_) {
        SetFollowing(false);
    } else {
        SetFollowing(true);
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
    if (index < 0 || index >= static_cast<int>(std::size(Spans)))
        return;
    spanMs_ = Spans[index].ms;
    if (!following_)
        viewFromMs_ = viewToMs_ - spanMs_;
    Redraw();
}

void TrendWindow::onAutoYToggled(bool automatic)
{
    yMinBox->setEnabled(!automatic);
    yMaxBox->setEnabled(!automatic);
    zoomedY_.reset();
    Redraw();
}
