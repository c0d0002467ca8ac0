// The position panel and the display mode of the main window.
#include "app/main_window.h"

#include "panels/device_type_selection.h"
#include "position/unit_display.h"
#include "service/history/history_rows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

void MainWindow::ConnectPositionHandlers()
{
    connect(positionReadButton, &QPushButton::clicked, this, &MainWindow::onPositionReadClicked);
    connect(positionResetButton, &QPushButton::clicked, this, &MainWindow::onPositionResetClicked);
    connect(cyclicStartButton, &QPushButton::clicked, this, &MainWindow::onCyclicStartClicked);
    connect(cyclicStopButton, &QPushButton::clicked, this, &MainWindow::onCyclicStopClicked);
    connect(graphButton, &QPushButton::clicked, this, &MainWindow::onGraphClicked);
    connect(saveDataButton, &QPushButton::clicked, this, &MainWindow::onSaveDataClicked);
    connect(clearListButton, &QPushButton::clicked, this, &MainWindow::onClearListClicked);
    connect(acquisitionTimer, &QTimer::timeout, this, &MainWindow::onAcquisitionTick);
    connect(positionList, &QPlainTextEdit::textChanged, this, &MainWindow::onPositionListChanged);
    // Moving the choice toggles both radios, one off and one on; acting only on the checked one
    // sends a single command. The signal is toggled and not clicked so that setChecked() from code
    // runs the handler as well, which onRelativeChosen() relies on.
    connect(absoluteRadio, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            onAbsoluteChosen();
    });
    connect(relativeRadio, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            onRelativeChosen();
    });
}

void MainWindow::DisplayPosition(std::int64_t count)
{
    const PositionText shown = PositionTextFor(DisplayOf(UnitModel), count);
    if (shown.outcome == PositionOutcome::Unchanged)
        return;
    const QString text = QString::fromStdString(shown.text);
    positionEdit->setText(text);
    AddToTrend(count);
    // Appending raises the list's change event: the graph takes its sample after positionEdit shows
    // it.
    if (shown.outcome == PositionOutcome::ShowAndLog) {
        PositionListEntries.push_back({QDateTime::currentDateTimeUtc(), count, text});
        positionList->appendPlainText(text);
    }
}

void MainWindow::onPositionReadClicked()
{
    // A failed read leaves both the model's position and the display as they were.
    if (const ParameterReply position = Connection.Parameters.ReadPosition(FrameAddress())) {
        UnitModel.Position = position.value;
        DisplayPosition(UnitModel.Position);
    }
}

void MainWindow::onPositionResetClicked()
{
    const ParameterReply reset = Connection.Parameters.ResetPosition(FrameAddress());
    RecordWrite(PositionResetRow(NewHistoryRow(), reset));
    onPositionReadClicked(); // read and show the position even when the reset failed
}

void MainWindow::RecordDisplayMode(std::uint8_t before, std::uint8_t mode,
                                   const ParameterReply &set)
{
    RecordWrite(DisplayModeRow(NewHistoryRow(), before, mode, set));
}

void MainWindow::onAbsoluteChosen()
{
    const std::uint8_t before = UnitModel.DisplayMode;
    UnitModel.DisplayMode = 0;
    const ParameterReply set = Connection.Parameters.SetDisplayMode(FrameAddress(), 0);
    RecordDisplayMode(before, 0, set);
    if (!set)
        UncheckRadio(absoluteRadio);
}

void MainWindow::onRelativeChosen()
{
    // Absolute encoders and sensors have no relative display: fall back to absolute, which
    // runs its own handler and sends the absolute command.
    if (UnitModel.Type == M_SSI || UnitModel.Type == E_SSI) {
        UncheckRadio(relativeRadio);
        absoluteRadio->setChecked(true);
        return;
    }
    const std::uint8_t before = UnitModel.DisplayMode;
    UnitModel.DisplayMode = 1;
    const ParameterReply set = Connection.Parameters.SetDisplayMode(FrameAddress(), 1);
    RecordDisplayMode(before, 1, set);
    if (!set)
        UncheckRadio(relativeRadio);
}
