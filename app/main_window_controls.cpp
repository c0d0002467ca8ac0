// The controls of the main window as designed: positions, sizes, captions, fonts, colours and
// start states. Handlers are in main_window.cpp and main_window_*.cpp.
#include "app/main_window.h"

#include "app/message_monitor.h"

#include "panels/performance_graph.h"

#include "app/artwork.h"
#include "app/typed_length_validator.h"
#include "link/text_log.h"
#include "panels/design_controls.h"
#include "panels/design_style.h"
#include "panels/parameter_row_widgets.h"
#include "panels/status_shape.h"
#include "params/device_parameters.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Builds the main window's widgets in code, at fixed pixel positions relative to each widget's
// parent. CreateControls runs the section builders in order, then adds the display mode panel, the
// hidden test controls and the acquisition timer. The builders leave their widgets in members that
// the handlers use without null checks, so all of this has to run before any handler can. No
// signal is connected and no timer started here. Sections that need a unit start disabled or
// hidden, and other code opens them later.
const QString RawCommandStartText = QStringLiteral("Edit11");
const QString RawCommandCaption = QStringLiteral("Button52");

// Both ends are included and numbers are padded with zeros on the left: (0, 31, 2) gives 32 texts,
// "00" to "31". The width is a minimum, so 100 at width 2 stays "100". A first above last gives an
// empty list.
QStringList NumberedTexts(int first, int last, int width)
{
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts << QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

// Creation order is also stacking order, since Qt puts a later sibling above an earlier one.
// Moving a call can change which of two overlapping widgets is seen and receives the clicks.
void MainWindow::CreateControls()
{
    CreateConnectionControls();
    CreateDeviceTypeGroup();
    CreatePositionControls();
    CreateParameterGroups();
    CreateGraphPanel();

    // Once opened at (8, 248), the graph panel reaches down to y = 537 and covers this panel's 456
    // to 529. This one is created later and would stay on top, which is why onGraphClicked has to
    // raise the graph panel.
    displayModePanel = MakePanel(this, "displayModePanel", {8, 456, 105, 73},
                                 DesignColors::FormBackground, Bevel::LoweredInner);
    displayModeLabel = MakeLabel(displayModePanel, "displayModeLabel", {8, 8, 84, 16},
                                 QStringLiteral("Display mode"), 13);
    absoluteRadio = MakeRadioButton(displayModePanel, "absoluteRadio", {8, 32, 89, 17},
                                    QStringLiteral("absolute"));
    relativeRadio = MakeRadioButton(displayModePanel, "relativeRadio", {8, 48, 89, 17},
                                    QStringLiteral("relative"));
    // Gives the pair a definite choice from the start, before the panel is disabled; a disabled
    // radio button keeps its checked state.
    absoluteRadio->setChecked(true);
    displayModePanel->setEnabled(false);

    // The hidden test controls keep the texts they were designed with; the edit's text is the
    // value the test command sends.
    rawCommandEdit = MakeEdit(this, "rawCommandEdit", {8, 544, 121, 21}, RawCommandStartText);
    // An explicit hide survives the window's own show(), which would otherwise make every child
    // visible.
    rawCommandEdit->hide();
    rawCommandButton = new QPushButton(RawCommandCaption, this);
    rawCommandButton->setObjectName(QStringLiteral("rawCommandButton"));
    rawCommandButton->setGeometry(8, 568, 75, 25);
    rawCommandButton->hide();
    monitorButton = MakeButton(this, "monitorButton", {544, 720, 129, 25}, MonitorHiddenCaption);

    // Owned by the window and left stopped. The 1 ms interval is only a starting value:
    // onCyclicStartClicked sets a tenth of the cycle time before starting it, so a 100 ms cycle
    // ticks every 10 ms.
    acquisitionTimer = new QTimer(this);
    acquisitionTimer->setObjectName(QStringLiteral("acquisitionTimer"));
    acquisitionTimer->setInterval(1);
}

void MainWindow::CreateConnectionControls()
{
    bannerImage = new QLabel(this);
    bannerImage->setObjectName(QStringLiteral("bannerImage"));
    bannerImage->setGeometry(0, 0, 681, 49);
    bannerImage->setScaledContents(true);
    // The geometry must be set before this line, because the pixmap is requested at the label's
    // current size, 681 by 49.
    bannerImage->setPixmap(BannerPixmap(bannerImage->size()));
    bannerCaption =
        MakeLabel(this, "bannerCaption", {600, 26, 71, 16}, QStringLiteral("service tool"));
    bannerCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bannerCaption->setAttribute(Qt::WA_TranslucentBackground);
    // This is a copy of the palette, so the new text colour takes effect only once the copy is set
    // back on the label.
    QPalette bannerText = bannerCaption->palette();
    bannerText.setColor(QPalette::WindowText, QColor(190, 206, 226));
    bannerCaption->setPalette(bannerText);

    portLabel = MakeLabel(this, "portLabel", {8, 58, 113, 24}, QStringLiteral("Serial port:"), 19);
    portLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    portBox = MakeComboBox(this, "portBox", {128, 56, 89, 32}, {"COM1", "COM2", "COM3", "COM4"},
                           QStringLiteral("COM1"), 19);
    baudRateLabel =
        MakeLabel(this, "baudRateLabel", {8, 88, 113, 16}, QStringLiteral("Baud rate:"), 13);
    baudRateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    baudRateLabel->hide();
    // Hidden and disabled, yet it still holds a current text, "9600" at the start.
    baudRateBox = MakeComboBox(this, "baudRateBox", {128, 86, 89, 21},
                               {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400",
                                "57600", "115600", "230400", "460800", "921600"},
                               QStringLiteral("9600"));
    baudRateBox->hide();
    baudRateBox->setEnabled(false);

    startButton = MakeButton(this, "startButton", {8, 112, 209, 25},
                             QStringLiteral("START Serial Communication"));
    closeButton = MakeButton(this, "closeButton", {8, 144, 209, 25},
                             QStringLiteral("CLOSE Serial Communication"));
    statusLog = MakeMemo(this, "statusLog", {232, 56, 249, 113}, MemoLook::WhiteOnGrey);
    statusLog->setFont(SansFont(11));
    statusLog->setReadOnly(true);
    exitButton = MakeButton(this, "exitButton", {496, 56, 179, 25}, QStringLiteral("EXIT"));

    cyclicReadingGroup = MakeGroupBox(this, "cyclicReadingGroup", {496, 88, 177, 81},
                                      QStringLiteral("   Reading position   "));
    cycleTimeLabel = MakeLabel(cyclicReadingGroup, "cycleTimeLabel", {16, 20, 53, 13},
                               QStringLiteral("Cyclic time:"));
    // The text is not checked while it is typed. onCyclicStartClicked passes its leading number to
    // ChooseCycleTime and writes the result back here if it was corrected.
    cycleTimeEdit = MakeEdit(cyclicReadingGroup, "cycleTimeEdit", {88, 16, 41, 21},
                             QStringLiteral("100"), 11, 5);
    cycleTimeEdit->setToolTip(QStringLiteral("from 100 to 10000 ms"));
    cycleTimeUnitLabel = MakeLabel(cyclicReadingGroup, "cycleTimeUnitLabel", {136, 20, 13, 13},
                                   QStringLiteral("ms"));
    cyclicStartButton = MakeButton(cyclicReadingGroup, "cyclicStartButton", {8, 40, 75, 25},
                                   QStringLiteral("Start"));
    cyclicStopButton = MakeButton(cyclicReadingGroup, "cyclicStopButton", {94, 40, 75, 25},
                                  QStringLiteral("Stop"));
    acquisitionProgress = new QProgressBar(cyclicReadingGroup);
    acquisitionProgress->setObjectName(QStringLiteral("acquisitionProgress"));
    acquisitionProgress->setGeometry(8, 65, 161, 9);
    // onAcquisitionTick adds one per tick and returns to 0 after 100, so a full sweep takes 101
    // ticks, about one second at a 100 ms cycle.
    acquisitionProgress->setRange(0, 100);
    acquisitionProgress->setValue(0);
    acquisitionProgress->setTextVisible(false);
    // Disabling the group also disables Start and Stop inside it. SetAcquisitionLocks leaves this
    // group out, so Stop stays usable while the unit streams.
    cyclicReadingGroup->setEnabled(false);
}

void MainWindow::CreateDeviceTypeGroup()
{
    deviceTypeGroup = MakeGroupBox(this, "deviceTypeGroup", {8, 184, 105, 257},
                                   QStringLiteral("   Device type   "));
    addressLabel =
        MakeLabel(deviceTypeGroup, "addressLabel", {8, 16, 41, 13}, QStringLiteral("Address:"));
    // The list starts at 00 without gaps, so an entry's index equals its address: "05" is at index
    // 5.
    addressBox = MakeComboBox(deviceTypeGroup, "addressBox", {8, 38, 41, 21},
                              NumberedTexts(0, 31, 2), QStringLiteral("00"));
    // Two typed characters at most; the program may still show "- -" after a failed read.
    addressBox->setValidator(new TypedLengthValidator(2, addressBox));
    addressReadButton =
        MakeButton(deviceTypeGroup, "addressReadButton", {49, 30, 49, 17}, QStringLiteral("read"));
    addressSetButton =
        MakeButton(deviceTypeGroup, "addressSetButton", {49, 48, 49, 17}, QStringLiteral("set"));

    // One row per radio button. A new device type needs a row here and a free place in the group,
    // whose rows are 24 pixels apart and end at 224 of 257.
    struct RadioDesign
    {
        // Also becomes the button's id in deviceTypeButtons, so it must be unique, and not -1,
        // which makes Qt assign an id itself.
        int type;
        const char *name;
        const char *hint;
        int top;
    };
    // Screen order: the encoders first. Each caption is its type's mnemonic.
    static const RadioDesign radios[] = {
        {E_Incr, "eIncrRadio", "Incremental rotary encoders with Push-Pull or Line Driver circuit",
         80},
        {E_1Vpp, "e1VppRadio", "Incremental rotary encoders with 1 Vpp sin/cos output circuit",
         104},
        {E_SSI, "eSsiRadio", "Absolute rotary encoders with SSI interface", 128},
        {M_Sens, "mSensRadio", "Magnetic sensors VTx series with Mini-DIN connector", 152},
        {M_Incr, "mIncrRadio", "Linear incremental sensors with Push-Pull or Line Driver output ",
         176},
        {M_1Vpp, "m1VppRadio", "Linear incremental sensors with 1 Vpp sin/cos output circuit", 200},
        {M_SSI, "mSsiRadio", "Absolute linear sensors with SSI interface", 224},
    };
    // Maps buttons to device types: the id of the checked button is the type itself, with no
    // lookup table needed. The group is exclusive by default, so checking one button releases the
    // others.
    deviceTypeButtons = new QButtonGroup(this);
    for (const RadioDesign &radio : radios)
        deviceTypeButtons->addButton(
            MakeRadioButton(deviceTypeGroup, radio.name, {8, radio.top, 89, 17},
                            QString::fromLatin1(DeviceTypeMnemonic(radio.type)),
                            QString::fromLatin1(radio.hint)),
            radio.type);
    deviceTypeGroup->setEnabled(false);
}

void MainWindow::CreatePositionControls()
{
    // Shared by the edit's left edge and the caption's width, so the two can't drift apart. With
    // the caption at x = 24 the width is 168 - 4 - 24 = 140, leaving a 4 pixel gap.
    constexpr int PositionEditLeft = 168;
    positionPanel = MakePanel(this, "positionPanel", {128, 184, 545, 52}, DesignColors::DisplayGrey,
                              Bevel::None);
    positionCaption = MakeLabel(positionPanel, "positionCaption", {24, 12, 113, 24},
                                QStringLiteral("Position [mm]"), 19);
    // The Unit row rewrites the caption ("Position [ifrct]" is the longest): give it the room
    // up to the position field.
    positionCaption->resize(PositionEditLeft - 4 - positionCaption->x(), positionCaption->height());
    positionEdit = MakeEdit(positionPanel, "positionEdit", {PositionEditLeft, 9, 177, 32},
                            QStringLiteral("Position"), 19);
    positionReadButton =
        MakeButton(positionPanel, "positionReadButton", {376, 1, 75, 25}, QStringLiteral("read"));
    positionResetButton = MakeButton(positionPanel, "positionResetButton", {376, 26, 75, 25},
                                     QStringLiteral("reset"));
    graphLabel =
        MakeLabel(positionPanel, "graphLabel", {464, 8, 62, 13}, QStringLiteral("graph of pos."));
    graphButton =
        MakeButton(positionPanel, "graphButton", {464, 26, 75, 25}, QStringLiteral("open"));
    // The graph button sits in this panel, so the graph can't be opened or closed while the panel
    // is disabled, which includes the time the unit streams.
    positionPanel->setEnabled(false);
}

void MainWindow::CreateParameterGroups()
{
    readParametersGroup = MakeGroupBox(this, "readParametersGroup", {128, 248, 265, 433},
                                       QStringLiteral("   Read Parameters   "));
    setParametersGroup = MakeGroupBox(this, "setParametersGroup", {408, 248, 265, 433},
                                      QStringLiteral("   Set Parameters   "));
    // Both groups must exist by now, as the parameter rows are built into them.
    parameterPanel = BuildParameterPanel(readParametersGroup, setParametersGroup);
    // A hidden group keeps its geometry, so onGraphClicked can still take the graph panel's y from
    // it.
    readParametersGroup->hide();
    setParametersGroup->hide();
}

void MainWindow::CreateGraphPanel()
{
    // This position is replaced at each opening; the size stays. From x = 8 the 665 pixels end at
    // 673, level with the right edge of the set group.
    graphPanel =
        MakePanel(this, "graphPanel", {8, 376, 665, 289}, DesignColors::DisplayGrey, Bevel::None);
    saveDataButton =
        MakeButton(graphPanel, "saveDataButton", {16, 9, 105, 25}, QStringLiteral("SAVE data"));
    clearListButton =
        MakeButton(graphPanel, "clearListButton", {16, 33, 105, 25}, QStringLiteral("clear"));
    positionList = MakeMemo(graphPanel, "positionList", {16, 56, 105, 225}, MemoLook::Plain);
    // onPositionListChanged draws into this graph on every change of the list, so the list's
    // change signal may be connected only after this line.
    positionGraph = CreatePerformanceGraph(graphPanel);
    // onGraphClicked decides between open and close by isHidden(). Without this call the panel
    // would appear with the window and the first click would close it.
    graphPanel->hide();
}

// The parent owns the returned graph, so the caller must not delete it.
PerformanceGraph *MainWindow::CreatePerformanceGraph(QWidget *parent)
{
    auto *graph = new PerformanceGraph(parent);
    graph->setObjectName(QStringLiteral("positionGraph"));
    graph->setGeometry(146, 8, 505, 273);
    graph->BackColor = Qt::white;
    graph->StepSize = 2;
    graph->SetScale(100);
    graph->Gradient = 100;
    graph->PenWidth = 100;
    return graph;
}
