// The position panel and the display mode of the main window.
#include "app/Unit1.h"

#include "panels/device_type_selection.h"
#include "position/record_position.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

void TForm1::ConnectPositionHandlers()
{
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button54, &QPushButton::clicked, this, &TForm1::Button54Click);
    connect(Button55, &QPushButton::clicked, this, &TForm1::Button55Click);
    connect(Button56, &QPushButton::clicked, this, &TForm1::Button56Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Memo2, &QPlainTextEdit::textChanged, this, &TForm1::Memo2Change);
    connect(RadioButton8, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton8Click();
    });
    connect(RadioButton9, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton9Click();
    });
}

void TForm1::DisplayPosition(double count)
{
    const PositionText shown = PositionTextFor(Connection.Record(), count);
    if (shown.outcome == PositionOutcome::Unchanged)
        return;
    const QString text = QString::fromStdString(shown.text);
    Edit1->setText(text);
    // Appending raises the list's change event: the graph takes its sample after Edit1 shows it.
    if (shown.outcome == PositionOutcome::ShowAndLog) {
        PositionListEntries.push_back(
            {QDateTime::currentDateTimeUtc(), static_cast<qint64>(count), text});
        Memo2->appendPlainText(text);
    }
}

void TForm1::Button8Click()
{
    if (Connection.Parameters.ReadPosition(FrameAddress()))
        DisplayPosition(Connection.Record().Position);
}

void TForm1::Button9Click()
{
    Connection.Parameters.ResetPosition(FrameAddress());
    Button8Click(); // read and show the position even when the reset failed
}

void TForm1::RadioButton8Click()
{
    Connection.Record().DisplayMode = 0;
    if (!Connection.Parameters.DisplayModeCommand(FrameAddress(), 0))
        UncheckRadio(RadioButton8);
}

void TForm1::RadioButton9Click()
{
    // Absolute encoders and sensors have no relative display: fall back to absolute, which
    // runs its own handler and sends the absolute command.
    DeviceParameterRecord &DeviceParameters = Connection.Record();
    if (DeviceParameters.Type == M_SSI || DeviceParameters.Type == E_SSI) {
        UncheckRadio(RadioButton9);
        RadioButton8->setChecked(true);
        return;
    }
    DeviceParameters.DisplayMode = 1;
    if (!Connection.Parameters.DisplayModeCommand(FrameAddress(), 1))
        UncheckRadio(RadioButton9);
}
