#include "Unit1.h"

#include "Unit3.h"
#include "command_transaction.h"
#include "design_style.h"
#include "device_frame.h"
#include "device_parameters.h"
#include "parameter_commands.h"
#include "serial_driver.h"
#include "serial_port.h"
#include "test_value.h"
#include "text_log.h"
#include "text_log_view.h"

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

QStringList FallbackPortNames()
{
#ifdef Q_OS_WIN
    return {"COM1", "COM2", "COM3", "COM4"};
#else
    return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
#endif
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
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
    deviceTypeControls.radioOfType = {RadioButton4, RadioButton5, RadioButton6, RadioButton7,
                                      RadioButton1, RadioButton2, RadioButton3};
    deviceTypeControls.positionGroup = GroupBox2;
    deviceTypeControls.positionPanel = Panel2;

    ShowTextLog(StatusLog(), Memo1);
    SetMonitorCaptionSource([this] { return Button51->text(); });
    SetAddressTextSource([this] { return ComboBox3->currentText(); });
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1()
{
    ReleasePortForExit();
    SetMonitorCaptionSource(nullptr);
    SetAddressTextSource(nullptr);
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
            if (checked)
                (this->*handler)();
        });
    ConnectPositionHandlers();
    ConnectParameterRowHandlers();
}

void TForm1::FormCreate()
{
    Form3 = new TForm3(Button51, this);
    ComboBox1->clear();
    const std::vector<std::string> &ports = ListSerialPorts();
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
    int index = ComboBox1->findText(path, Qt::MatchExactly);
    if (index < 0) {
        ComboBox1->insertItem(0, path);
        index = 0;
    }
    ComboBox1->setCurrentIndex(index);
}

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
    StatusLog().Clear();
    if (PortIsOpen) {
        StatusLog().Append(QStringLiteral("Serial port communication already active"));
        return;
    }
    ActiveDriver().Sleep(PortSettleMs);
    // Every step runs, even after an earlier one failed; one bit word judges them all.
    LinkStatus status = 0;
    status |= SelectPort(ComboBox1->currentText().toStdString());
    status |= OpenPort();
    status |= SetBaudRate(LeadingNumber(ComboBox2->currentText()));
    status |= SetByteSize(8);
    status |= SetParity(0);   // none
    status |= SetStopBits(0); // one
    if (status != 0) {
        ClosePort();
        StatusLog().Append(QStringLiteral("Serial port error"));
        return;
    }
    StatusLog().Append(QStringLiteral("Serial port active"));
    SetCommandContainersEnabled(true);
}

void TForm1::Button3Click()
{
    if (Timer1->isActive())
        Button5Click();
    ClosePort(); // also without an open port; CLOSE reports no failure
    StatusLog().Clear();
    StatusLog().Append(QStringLiteral("Serial port deactive"));
    SetCommandContainersEnabled(false);
}

void TForm1::ReleasePortForExit()
{
    if (Timer1->isActive())
        Button5Click();
    if (PortIsOpen)
        ClosePort();
}

void TForm1::Button1Click()
{
    ReleasePortForExit();
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    ReleasePortForExit();
    if (Form3)
        Form3->hide();
    event->accept();
}

void TForm1::Button51Click()
{
    if (Button51->text() == MonitorHiddenCaption) {
        Form3->ShowBeside(this);
        MessageTrace().Clear();
        Button51->setText(MonitorShownCaption);
    } else {
        MessageTrace().Clear();
        Form3->hide();
        Button51->setText(MonitorHiddenCaption);
    }
}

void TForm1::Button52Click()
{
    CommandRequest.address = FrameAddress();
    CommandRequest.command = MakeCommand("TINX");
    CommandRequest.data = ValueToData(TestCommandValue(Edit11->text()));
    ExecuteCommand(); // its own lines are the only report
}

void TForm1::RadioButton1Click()
{
    SelectDeviceType(deviceTypeControls, E_Incr, RadioButton1);
}
void TForm1::RadioButton2Click()
{
    SelectDeviceType(deviceTypeControls, E_1Vpp, RadioButton2);
}
void TForm1::RadioButton3Click()
{
    SelectDeviceType(deviceTypeControls, E_SSI, RadioButton3);
}
void TForm1::RadioButton4Click()
{
    SelectDeviceType(deviceTypeControls, M_Sens, RadioButton4);
}
void TForm1::RadioButton5Click()
{
    SelectDeviceType(deviceTypeControls, M_Incr, RadioButton5);
}
void TForm1::RadioButton6Click()
{
    SelectDeviceType(deviceTypeControls, M_1Vpp, RadioButton6);
}
void TForm1::RadioButton7Click()
{
    SelectDeviceType(deviceTypeControls, M_SSI, RadioButton7);
}
