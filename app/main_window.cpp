#include "app/main_window.h"

#include "app/message_monitor.h"
#include "app/port_box.h"
#include "app/remembered_choices.h"
#include "app/text_log_view.h"
#include "app/trend_window.h"
#include "lend/lent_line.h"
#include "link/port_failure.h"
#include "link/qt_serial_driver.h"
#include "panels/design_style.h"
#include "params/command_codes.h"
#include "params/entry_text.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <utility>

namespace {

const QString WindowCaption = QStringLiteral(
    "Norvex Electronic                             Serial communication    PC   PX550 ");
constexpr int ClientWidth = 681, ClientHeight = 745;
constexpr int PortSettleMs = 200;
constexpr int BusyCursorAfterMs = 200;

SerialDriver &DriverOrOwn(SerialDriver *given, std::unique_ptr<SerialDriver> &own)
{
    if (given)
        return *given;
    own = std::make_unique<QtSerialDriver>();
    return *own;
}

} // namespace

MainWindow::MainWindow(SerialDriver *driver, QWidget *parent)
    : QWidget(parent)
    , Connection(DriverOrOwn(driver, ownDriver_), &line_)
{
    line_.Attach(Connection.Link);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(WindowCaption);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansFont(11));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DesignColor(DesignColors::FormBackground));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 148, 144));
    setPalette(colours);
    setAutoFillBackground(true);

    CreateControls();
    deviceTypeControls.panel = &parameterPanel;
    for (int type = M_Sens; type <= E_SSI; ++type)
        deviceTypeControls.radioOfType[static_cast<std::size_t>(type)] = deviceTypeRadio(type);
    deviceTypeControls.positionGroup = cyclicReadingGroup;
    deviceTypeControls.positionPanel = positionPanel;

    ShowTextLog(Connection.StatusLog, statusLog);
    CreateMonitor();
    ConnectHandlers();
    FillPortBox();
    CreateFieldJobControls();
    CreateTrendControls();
    CreateHistoryControls();
    CreateReportControls();

    busyCursorTimer_ = new QTimer(this);
    busyCursorTimer_->setSingleShot(true);
    busyCursorTimer_->setInterval(BusyCursorAfterMs);
    connect(busyCursorTimer_, &QTimer::timeout, this, &MainWindow::ShowBusyCursor);
    if (auto *qtDriver = dynamic_cast<QtSerialDriver *>(&Connection.Link.Driver()))
        qtDriver->SetPaintingWait([this](bool waiting) { OnDriverWait(waiting); });
    line_.SetWait([this](bool waiting) { OnDriverWait(waiting); });
}

MainWindow::~MainWindow()
{
    // Nothing may run in a window that is going; a given driver also outlives it.
    if (auto *qtDriver = dynamic_cast<QtSerialDriver *>(&Connection.Link.Driver()))
        qtDriver->SetPaintingWait({});
    line_.SetWait({});
    monitor->removeEventFilter(this);
    ReleasePortForExit();
    history_.reset(); // what is queued is written before the window goes
    if (busyCursorShown_)
        QGuiApplication::restoreOverrideCursor();
}

std::uint8_t MainWindow::FrameAddress() const
{
    return FrameAddressOf(addressBox->currentText());
}

void MainWindow::ConnectHandlers()
{
    connect(exitButton, &QPushButton::clicked, this, &MainWindow::onExitClicked);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::onStartClicked);
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::onCloseClicked);
    connect(monitorButton, &QPushButton::clicked, this, &MainWindow::onMonitorClicked);
    connect(rawCommandButton, &QPushButton::clicked, this, &MainWindow::onRawCommandClicked);
    // A radio's handler runs when it becomes checked, by the operator or by the program.
    connect(deviceTypeButtons, &QButtonGroup::idToggled, this, [this](int type, bool checked) {
        if (checked)
            onDeviceTypeChosen(type);
    });
    ConnectPositionHandlers();
    ConnectParameterRowHandlers();
}

void MainWindow::CreateMonitor()
{
    monitor = new MessageMonitor(Connection.MessageTrace, this);
    monitor->installEventFilter(this);
    connect(monitor, &MessageMonitor::monitorClosed, this, [this] { SetMonitorShown(false); });
    connect(monitor, &MessageMonitor::timestampsToggled, this,
            [this](bool on) { Connection.Link.setTraceTimestamps(on); });
}

void MainWindow::FillPortBox()
{
    const std::vector<std::string> &ports = Connection.Link.ListSerialPorts();
    portBox->clear();
    if (!ports.empty()) {
        for (const std::string &port : ports)
            portBox->addItem(QString::fromStdString(port));
    } else {
        portBox->addItems(FallbackPortNames());
    }
    portBox->setCurrentIndex(0);
}

void MainWindow::PresetPort(const QString &path)
{
    int index = portBox->findText(path, Qt::MatchExactly);
    if (index < 0) {
        portBox->insertItem(0, path);
        index = 0;
    }
    portBox->setCurrentIndex(index);
}

void MainWindow::SetSaveDialog(std::function<QString(SaveDialogRequest &)> dialog)
{
    saveDialog = std::move(dialog);
}

void MainWindow::SetErrorBox(std::function<void(const QString &)> errorBox)
{
    ShowErrorBox = std::move(errorBox);
}

void MainWindow::SetCommandContainersEnabled(bool enabled)
{
    // In this order: device type, cyclic reading, the parameter groups, display mode, position.
    const QList<QWidget *> containers = {deviceTypeGroup,     cyclicReadingGroup,
                                         readParametersGroup, setParametersGroup,
                                         displayModePanel,    positionPanel};
    for (QWidget *container : containers)
        container->setEnabled(enabled);
}

void MainWindow::onStartClicked()
{
    DeviceLink &link = Connection.Link;
    Connection.StatusLog.Clear();
    if (LineIsOpen()) {
        Connection.StatusLog.Append(QStringLiteral("Serial port communication already active"));
        return;
    }
    if (acquisitionTimer->isActive())
        EndAcquisition(); // no port, no stream: never unlock the groups under a running timer
    if (IsLentLineAddress(portBox->currentText()))
        return StartOnLentLine();
    link.Driver().Sleep(PortSettleMs);
    const LinkStatus status = link.OpenLine(portBox->currentText().toStdString(),
                                            LeadingNumber(baudRateBox->currentText()));
    if (status != 0) {
        link.ClosePort();
        Connection.StatusLog.Append(QStringLiteral("Serial port error"));
        // Our addition: what is wrong, in words the operator can act on.
        Connection.StatusLog.Append(PortOpenFailureReason(portBox->currentText().toStdString(),
                                                          link.Driver().LastOpenError()));
        return;
    }
    if (remembered_)
        remembered_->SetPort(portBox->currentText());
    Connection.StatusLog.Append(QStringLiteral("Serial port active"));
    SetCommandContainersEnabled(true);
}

void MainWindow::StartOnLentLine()
{
    const QString url = portBox->currentText();
    QString error;
    if (const std::optional<QByteArray> token = lentToken_.Token(this, url, &error)) {
        QString caFile = lendCaFile_;
        if (caFile.isEmpty())
            caFile = qEnvironmentVariable("PX550_LEND_CAFILE");
        auto lent = std::make_unique<LentLine>();
        OnDriverWait(true); // the gateway's answer is waited for as a unit's is
        const bool connected = lent->Connect(url, *token, caFile, &error);
        OnDriverWait(false);
        if (connected) {
            line_.Lend(std::move(lent));
            if (remembered_)
                remembered_->SetPort(url); // the address only; the token stays in memory
            Connection.StatusLog.Append(QStringLiteral("Serial port active"));
            SetCommandContainersEnabled(true);
            return;
        }
        // Refused (the token, or a line it does not have): the next START asks again.
        if (error.contains(QLatin1String("the gateway refused us")))
            lentToken_.Forget();
    }
    Connection.StatusLog.Append(QStringLiteral("Serial port error"));
    Connection.StatusLog.Append(error);
}

void MainWindow::onCloseClicked()
{
    if (acquisitionTimer->isActive())
        onCyclicStopClicked();
    Connection.Link.ClosePort(); // also without an open port; CLOSE reports no failure
    line_.Lend(nullptr);
    // A Stop that failed (the unit unplugged) leaves the timer running: without the port the
    // acquisition is over all the same.
    if (acquisitionTimer->isActive())
        EndAcquisition();
    Connection.StatusLog.Clear();
    Connection.StatusLog.Append(QStringLiteral("Serial port deactive"));
    SetCommandContainersEnabled(false);
}

void MainWindow::ReleasePortForExit()
{
    if (acquisitionTimer->isActive())
        onCyclicStopClicked();
    if (Connection.Link.PortIsOpen())
        Connection.Link.ClosePort();
    line_.Lend(nullptr);
    if (acquisitionTimer->isActive())
        EndAcquisition(); // as for CLOSE: a failed Stop does not outlive the port
}

void MainWindow::onExitClicked()
{
    ReleasePortForExit();
    window()->close(); // the scrolling frame, where the screen is too small for the window
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (waitDepth_ > 0) {
        // Closed by the system while a handler waits for the unit: the close comes after it.
        event->ignore();
        closesHeldBack_.append(window());
        return;
    }
    ReleasePortForExit();
    if (monitor)
        monitor->hide();
    if (trendWindow)
        trendWindow->hide();
    event->accept();
}

// The toggle's caption tells the monitor's state; the link traces frames exactly while shown.
void MainWindow::SetMonitorShown(bool shown)
{
    monitorButton->setText(shown ? MonitorShownCaption : MonitorHiddenCaption);
    Connection.Link.setTraceEnabled(shown);
}

void MainWindow::onMonitorClicked()
{
    if (monitorButton->text() == MonitorHiddenCaption) {
        monitor->ShowBeside(this);
        Connection.MessageTrace.Clear();
        SetMonitorShown(true);
    } else {
        Connection.MessageTrace.Clear();
        monitor->hide();
        SetMonitorShown(false);
    }
}

void MainWindow::onRawCommandClicked()
{
    const FrameData value = ValueToData(TestCommandValue(rawCommandEdit->text()));
    // Its own lines are the only report.
    line_.ExecuteCommand(FrameAddress(), RequestCommand(CommandEntry("TINX"), false), value);
}

void MainWindow::onDeviceTypeChosen(int deviceType)
{
    const std::int32_t before = UnitModel.Type;
    const SetsMade made(Connection.Parameters);
    SelectDeviceType(deviceTypeControls, Connection.Parameters, UnitModel, FrameAddress(),
                     deviceType, deviceTypeRadio(deviceType));
    // Only a choice that went to the unit is a write; the address read re-sends the type the
    // unit has just reported, which changes nothing.
    if (before != deviceType)
        for (const SetMade &set : made.sets)
            RecordParameterSet(set, before);
}

QRadioButton *MainWindow::deviceTypeRadio(int deviceType) const
{
    return static_cast<QRadioButton *>(deviceTypeButtons->button(deviceType));
}

// --- the painting wait ---

void MainWindow::OnDriverWait(bool waiting)
{
    if (waiting) {
        ++waitDepth_;
        if (!exchangeInProgress_) {
            exchangeInProgress_ = true;
            busyCursorTimer_->start();
        }
        return;
    }
    --waitDepth_;
    // Handled inside the next wait of the same handler, it finds that wait running and leaves
    // the exchange on; handled anywhere else, the handler has returned. One at a time: the
    // end of every wait would otherwise queue its own.
    if (!finishPosted_) {
        finishPosted_ = true;
        QMetaObject::invokeMethod(this, &MainWindow::FinishExchange, Qt::QueuedConnection);
    }
}

void MainWindow::FinishExchange()
{
    finishPosted_ = false;
    if (waitDepth_ > 0 || !exchangeInProgress_)
        return; // the wait running now posts again as it ends
    exchangeInProgress_ = false;
    busyCursorTimer_->stop();
    if (busyCursorShown_) {
        busyCursorShown_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
    // A window closed by the system while the exchange waited goes now.
    const QList<QPointer<QWidget>> closes = std::exchange(closesHeldBack_, {});
    for (const QPointer<QWidget> &widget : closes)
        if (widget)
            widget->close();
}

void MainWindow::ShowBusyCursor()
{
    if (!exchangeInProgress_ || busyCursorShown_)
        return;
    busyCursorShown_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The monitor closed by the system during an exchange: it would switch the link's tracing
    // in the middle of a transaction.
    if (watched == monitor && event->type() == QEvent::Close && waitDepth_ > 0) {
        event->ignore();
        closesHeldBack_.append(monitor);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
