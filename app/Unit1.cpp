/*
 * Builds the main window and runs its serial connection: construction creates the controls,
 * connects the handlers and fills the port box, START opens the chosen port and unlocks the
 * command groups, and CLOSE, EXIT and the close box stop a running stream before they release the
 * port. Whether Timer1 is active stands for cyclic reading throughout, and the paths that end the
 * connection test it both before and after the port goes. The device-type radios and the raw
 * command share the same Connection and take the frame address from ComboBox3 at the moment of
 * use.
 */
#include "app/Unit1.h"

#include "app/Unit3.h"
#include "app/port_box.h"
#include "app/remembered_choices.h"
#include "app/text_log_view.h"
#include "link/port_failure.h"
#include "link/qt_serial_driver.h"
#include "panels/design_style.h"
#include "params/command_codes.h"
#include "params/entry_text.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

const QString WindowCaption = QStringLiteral(
    "Norvex Electronic                             Serial communication    PC   PX550 ");
constexpr int ClientWidth = 681, ClientHeight = 745;
constexpr int PortSettleMs = 200;

// A given driver is only borrowed and `own` stays empty; otherwise the new driver is stored in
// `own`, which keeps the returned reference valid.
SerialDriver &DriverOrOwn(SerialDriver *given, std::unique_ptr<SerialDriver> &own)
{
    if (given)
        return *given;
    own = std::make_unique<QtSerialDriver>();
    return *own;
}

} // namespace

// ownDriver_ is declared ahead of Connection, so it is already constructed when DriverOrOwn fills
// it here, and it is destroyed only after Connection.
TForm1::TForm1(SerialDriver *driver, QWidget *parent)
    : QWidget(parent)
    , Connection(DriverOrOwn(driver, ownDriver_))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(WindowCaption);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansFont(11));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DesignColor(DesignColors::FormBackground));
    colours.setColor(QPalette::WindowText, Qt::white);
    // The setColor calls above write the colour for all states, so the grey for disabled text has
    // to come after them or it would be overwritten.
    colours.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 148, 144));
    setPalette(colours);
    setAutoFillBackground(true);

    // The control pointers have no initial value, so everything below that copies or dereferences
    // them must follow this call.
    CreateControls();
    deviceTypeControls.panel = &parameterPanel;
    // Ordered by device type, not by button number. By the handlers below this is M_Sens, M_Incr,
    // M_1Vpp, M_SSI, then E_Incr, E_1Vpp, E_SSI.
    deviceTypeControls.radioOfType = {RadioButton4, RadioButton5, RadioButton6, RadioButton7,
                                      RadioButton1, RadioButton2, RadioButton3};
    deviceTypeControls.positionGroup = GroupBox2;
    deviceTypeControls.positionPanel = Panel2;

    ShowTextLog(Connection.StatusLog, Memo1);
    ConnectHandlers();
    FormCreate();
    CreateFieldJobControls();
}

TForm1::~TForm1()
{
    // Covers a window destroyed without a close event. Connection and the child widgets still
    // exist while this body runs.
    ReleasePortForExit();
}

std::uint8_t TForm1::FrameAddress() const
{
    // Nothing is cached, so an edited address applies from the next command on.
    return FrameAddressOf(ComboBox3->currentText());
}

void TForm1::ConnectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button51, &QPushButton::clicked, this, &TForm1::Button51Click);
    connect(Button52, &QPushButton::clicked, this, &TForm1::Button52Click);
    // A radio's handler runs when it becomes checked, by the operator or by the program.
    const std::pair<QRadioButton *, void (TForm1::*)()> radios[] = {
        {RadioButton1, &TForm1::RadioButton1Click}, {RadioButton2, &TForm1::RadioButton2Click},
        {RadioButton3, &TForm1::RadioButton3Click}, {RadioButton4, &TForm1::RadioButton4Click},
        {RadioButton5, &TForm1::RadioButton5Click}, {RadioButton6, &TForm1::RadioButton6Click},
        {RadioButton7, &TForm1::RadioButton7Click},
    };
    for (const auto &[radio, handler] : radios)
        connect(radio, &QRadioButton::toggled, this, [this, handler](bool checked) {
            // Moving from one radio to another emits toggled for both, the one switched off and
            // the one switched on. Without this test the old type's handler would run as well.
            if (checked)
                (this->*handler)();
        });
    ConnectPositionHandlers();
    ConnectParameterRowHandlers();
}

void TForm1::FormCreate()
{
    Form3 = new TForm3(Connection.MessageTrace, this);
    // Closing the monitor by its own close box arrives here, so the toggle's caption and the
    // link's tracing are reset as they are by the toggle.
    connect(Form3, &TForm3::monitorClosed, this, [this] { SetMonitorShown(false); });
    connect(Form3, &TForm3::timestampsToggled, this,
            [this](bool on) { Connection.Link.setTraceTimestamps(on); });
    const std::vector<std::string> &ports = Connection.Link.ListSerialPorts();
    ComboBox1->clear();
    if (!ports.empty()) {
        for (const std::string &port : ports)
            ComboBox1->addItem(QString::fromStdString(port));
    } else {
        ComboBox1->addItems(FallbackPortNames());
    }
    ComboBox1->setCurrentIndex(0);
}

void TForm1::PresetPort(const QString &path)
{
    // findText gives -1 for an unlisted path. The path then goes in first, and index 0 names it.
    int index = ComboBox1->findText(path, Qt::MatchExactly);
    if (index < 0) {
        ComboBox1->insertItem(0, path);
        index = 0;
    }
    ComboBox1->setCurrentIndex(index);
}

// Qt disables a container's children along with it, so this covers the controls inside. Panel3 is
// not in the list and keeps its state.
void TForm1::SetCommandContainersEnabled(bool enabled)
{
    // In this order: device type, cyclic reading, the parameter groups, display mode, position.
    const QList<QWidget *> containers = {GroupBox1, GroupBox2, GroupBox3,
                                         GroupBox4, Panel1,    Panel2};
    for (QWidget *container : containers)
        container->setEnabled(enabled);
}

void TForm1::Button2Click()
{
    DeviceLink &link = Connection.Link;
    Connection.StatusLog.Clear();
    // A second START returns before the timer or the port is touched, so apart from the status log
    // it leaves a running connection as it was.
    if (link.PortIsOpen()) {
        Connection.StatusLog.Append(QStringLiteral("Serial port communication already active"));
        return;
    }
    if (Timer1->isActive())
        EndAcquisition(); // no port, no stream: never unlock the groups under a running timer
    // Blocks the UI thread for 200 ms on each attempt to open.
    link.Driver().Sleep(PortSettleMs);
    const LinkStatus status = link.OpenLine(ComboBox1->currentText().toStdString(),
                                            LeadingNumber(ComboBox2->currentText()));
    if (status != 0) {
        // LastOpenError is read after this close, so a driver has to keep its open error across
        // ClosePort.
        link.ClosePort();
        Connection.StatusLog.Append(QStringLiteral("Serial port error"));
        // Our addition: what is wrong, in words the operator can act on.
        Connection.StatusLog.Append(PortOpenFailureReason(ComboBox1->currentText().toStdString(),
                                                          link.Driver().LastOpenError()));
        return;
    }
    // Only a port that opened is remembered. The pointer stays null until RememberChoices supplies
    // the store.
    if (remembered_)
        remembered_->SetPort(ComboBox1->currentText());
    Connection.StatusLog.Append(QStringLiteral("Serial port active"));
    SetCommandContainersEnabled(true);
}

void TForm1::Button3Click()
{
    // Stop is tried while the port is still open, because it can reach the unit only over that
    // line.
    if (Timer1->isActive())
        Button5Click();
    Connection.Link.ClosePort(); // also without an open port; CLOSE reports no failure
    // A Stop that failed (the unit unplugged) leaves the timer running: without the port the
    // acquisition is over all the same.
    if (Timer1->isActive())
        EndAcquisition();
    Connection.StatusLog.Clear();
    Connection.StatusLog.Append(QStringLiteral("Serial port deactive"));
    // Must come after EndAcquisition, which unlocks the groups; the other way round they could end
    // up enabled without a port.
    SetCommandContainersEnabled(false);
}

// One exit can run this up to three times: from EXIT, from the close event that EXIT causes, and
// from the destructor. The tests on the timer and the port make the repeats do nothing.
void TForm1::ReleasePortForExit()
{
    if (Timer1->isActive())
        Button5Click();
    if (Connection.Link.PortIsOpen())
        Connection.Link.ClosePort();
    if (Timer1->isActive())
        EndAcquisition(); // as for CLOSE: a failed Stop does not outlive the port
}

void TForm1::Button1Click()
{
    ReleasePortForExit();
    window()->close(); // the scrolling frame, where the screen is too small for the window
}

void TForm1::closeEvent(QCloseEvent *event)
{
    ReleasePortForExit();
    // The monitor is a top-level window of its own, so it is hidden explicitly. hide() sends no
    // close event, so monitorClosed is not emitted here.
    if (Form3)
        Form3->hide();
    event->accept();
}

// The toggle's caption tells the monitor's state; the link traces frames exactly while shown.
void TForm1::SetMonitorShown(bool shown)
{
    Button51->setText(shown ? MonitorShownCaption : MonitorHiddenCaption);
    Connection.Link.setTraceEnabled(shown);
}

void TForm1::Button51Click()
{
    // The caption is the only record of the monitor's state. Code that shows or hides the monitor
    // must also call SetMonitorShown, or the next click takes the wrong branch.
    if (Button51->text() == MonitorHiddenCaption) {
        Form3->ShowBeside(this);
        // Cleared before tracing is switched on, so the trace starts with the first frame after
        // this click.
        Connection.MessageTrace.Clear();
        SetMonitorShown(true);
    } else {
        Connection.MessageTrace.Clear();
        Form3->hide();
        SetMonitorShown(false);
    }
}

void TForm1::Button52Click()
{
    const FrameData value = ValueToData(TestCommandValue(Edit11->text()));
    // Its own lines are the only report.
    Connection.Link.ExecuteCommand(FrameAddress(), RequestCommand(CommandEntry("TINX"), false),
                                   value);
}

// The seven type handlers differ only in the type and the radio they pass. Checking a radio from
// code runs SelectDeviceType just as a click does, unless the radio's signals are blocked.
void TForm1::RadioButton1Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), E_Incr,
                     RadioButton1);
}
void TForm1::RadioButton2Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), E_1Vpp,
                     RadioButton2);
}
void TForm1::RadioButton3Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), E_SSI,
                     RadioButton3);
}
void TForm1::RadioButton4Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), M_Sens,
                     RadioButton4);
}
void TForm1::RadioButton5Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), M_Incr,
                     RadioButton5);
}
void TForm1::RadioButton6Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), M_1Vpp,
                     RadioButton6);
}
void TForm1::RadioButton7Click()
{
    SelectDeviceType(deviceTypeControls, Connection.Parameters, FrameAddress(), M_SSI,
                     RadioButton7);
}
