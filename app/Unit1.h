#pragma once
// The main window of the program.
//
// Map:
//   TForm1 (this file) - the main window: every control of the design as a public member named
//     by its design name, and every handler: Unit1.cpp (connection buttons, monitor toggle,
//     hidden raw command, device-type radios), unit1_controls.cpp (creating the controls),
//     unit1_rows.cpp (address and parameter rows, read-all, set-all), unit1_position.cpp
//     (position panel, display mode), unit1_acquisition.cpp (cyclic reading),
//     unit1_data_log.cpp (graph panel, position list and its saving).
//   TForm3 (Unit3.h) - the message monitor window, showing the connection's MessageTrace.
//   Connection (position/device_connection.h) - the window's own link to the units: its
//     DeviceLink (link/), ParameterClient with the DeviceParameters record (params/),
//     CyclicAcquisition (position/) and the StatusLog and MessageTrace it reports to.
//   ParameterPanel / DeviceTypeControls (panels/) - the parameter rows, their widgets and layout
//     per device type, the device-type selection; TForm1 hands them its widgets.
//   Row rules (params/row_rules.h) - what each row's "read" and "set" does, widget-free; the
//     row handlers read the editor, pass the address box's address and show the rule's answer.
//
// How a click becomes a frame: a button's clicked() signal runs its handler here (e.g. a radio
// of the device-type group runs RadioButtonNClick -> SelectDeviceType), the handler takes the
// frame address from the address box (FrameAddress) and calls an operation of the connection's
// ParameterClient (DeviceTypeCommand), which runs DeviceLink::ExecuteCommand: SendFrame writes
// the 14 bytes through the connection's SerialDriver (QSerialPort in the program) and
// ReceiveFrame reads the reply. Frames go to the MessageTrace while the monitor is shown (the
// toggle turns the link's tracing on and off), results to the StatusLog; the handler then
// updates the window. Everything runs on the UI thread; a transaction blocks the window while
// it runs.

#include "panels/device_type_selection.h"
#include "panels/parameter_rows.h"
#include "position/device_connection.h"
#include "service/position_csv.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class PerformanceGraph;
class StatusShape;
class TForm3;
class FindUnitsDialog;
class ProfileDialog;
class RememberedChoices;

// What the "SAVE data" dialog is asked; tests replace the dialog itself.
struct SaveDialogRequest
{
    QString title;
    QString filter;
    QString defaultSuffix;
    QString folder;         // the folder of the last saved file; empty: the dialog's own choice
    QString fileName;       // proposed name
    QString extraFilter;    // ours, after the designed ones: "CSV with time (*.csv)"
    QString selectedFilter; // set by the dialog: the file type chosen
};

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // `driver` serves the window's port (tests pass a scripted one); none: the QSerialPort driver.
    explicit TForm1(SerialDriver *driver = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

private:
    std::unique_ptr<SerialDriver> ownDriver_; // before Connection, which uses it

public:
    // The window's link to the units on its port, with its record and logs.
    DeviceConnection Connection;
    DeviceParameterRecord &DeviceParameters() { return Connection.Record(); }
    // The frame address: the address box's text as it stands, by the leading-number rule.
    std::uint8_t FrameAddress() const;

    // Adds `path` to the port box (unless listed) and selects it: the --port option.
    void PresetPort(const QString &path);

    // --- handlers ---
    void FormCreate();
    void Button1Click();  // EXIT
    void Button2Click();  // START Serial Communication
    void Button3Click();  // CLOSE Serial Communication
    void Button51Click(); // monitor toggle
    void Button52Click(); // hidden raw command
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void RadioButton7Click();

    // Position panel, display mode, cyclic reading, graph and data log (unit1_position.cpp,
    // unit1_acquisition.cpp, unit1_data_log.cpp).
    void Button8Click();      // read the position
    void Button9Click();      // reset it, then read it
    void RadioButton8Click(); // absolute
    void RadioButton9Click(); // relative
    void Button4Click();      // Start cyclic reading
    void Button5Click();      // Stop cyclic reading
    void Timer1Timer();
    void Button54Click(); // open/close the graph panel
    void Memo2Change();
    void Button55Click(); // SAVE data
    void Button56Click(); // clear
    // Shows a position count in Edit1 and, for the decimal units, appends it to Memo2.
    void DisplayPosition(double count);

    // Address and parameter rows: read, set, read all, set all (unit1_rows.cpp).
    // Names as in the design, underscores included.
    void Button6Click();                    // address read, then the device type
    void Button7Click();                    // address set
    void Button10Click();                   // D_type read
    void Button20Click(), Button37Click();  // Format
    void Button12Click(), Button29Click();  // PPr
    void Button21Click(), Button38Click();  // N_turns
    void Button13Click(), Button30Click();  // Dist_r
    void Button22_Click(), Button39Click(); // Prtcl
    void Button26_Click(), Button43Click(); // Steps
    void Button24_Click(), Button41Click(); // Pitch
    void Button25_Click(), Button42Click(); // Res
    void Button23_Click(), Button40Click(); // Code
    void Button45_Click(), Button46Click(); // Mod 360
    void Button11_Click(), Button28Click(); // Unit
    void Button47_Click(), Button48Click(); // Enable 0
    void Button14_Click(), Button31Click(); // Dir
    void Button15_Click(), Button32Click(); // Decimals
    void Button16_Click(), Button33Click(); // Preset
    void Button17_Click(), Button34Click(); // Limit_P
    void Button18_Click(), Button35Click(); // Limit_N
    void Button19_Click(), Button36Click(); // Offset
    void Button49_Click(), Button50Click(); // Enable IN
    void Button53_Click();                  // SW vers. read
    void Button27Click();                   // Read all parameters
    void Button44Click();                   // Set all parameters

    // --- our additions: the field jobs (unit1_field_jobs.cpp) ---
    void FindUnitsClick(); // "find" by the address box, Ctrl+F: scan the line for units
    void ProfileClick();   // "Unit profile...": save, compare and apply a unit's configuration
    // Puts a found unit's address in the address box and selects its type as the address
    // "read" does.
    void UseFoundUnit(int address);
    // From now on the port and address used are kept in `choices`; the stored ones are
    // preselected now (the program's main does this; tests leave it off).
    void RememberChoices(std::unique_ptr<RememberedChoices> choices);
    QPushButton *FindUnitsButton = nullptr;
    QPushButton *ProfileButton = nullptr;
    FindUnitsDialog *findUnitsDialog = nullptr; // while open
    ProfileDialog *profileDialog = nullptr;     // while open

    // The save dialog and the error box; when set, they replace the standard ones (tests).
    std::function<QString(SaveDialogRequest &)> SaveDialog1;
    // The list's entries as they arrived, for "CSV with time"; emptied with the list.
    std::vector<PositionListEntry> PositionListEntries;
    std::function<void(const QString &)> ShowErrorBox;
    QString LastSavedFileName;

    // --- the monitor window, created by FormCreate ---
    TForm3 *Form3 = nullptr;

    // --- top-level controls ---
    QLabel *Image1, *Label58, *Label1, *Label2;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *Button1, *Button2, *Button3, *Button51, *Button52;
    QPlainTextEdit *Memo1;
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
    QFrame *Panel1, *Panel2, *Panel3;
    QLineEdit *Edit11;
    QTimer *Timer1;

    // GroupBox1, "Device type": address and the seven device types.
    QLabel *Label32;
    QComboBox *ComboBox3;
    QPushButton *Button6, *Button7;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5,
        *RadioButton6, *RadioButton7;
    // Panel1, display mode.
    QLabel *Label172;
    QRadioButton *RadioButton8, *RadioButton9;
    // Panel2, position display.
    QLabel *Label3, *Label70;
    QLineEdit *Edit1;
    QPushButton *Button8, *Button9, *Button54;
    // GroupBox2, "Reading position" (cyclic).
    QLabel *Label22, *Label23;
    QLineEdit *Edit2;
    QPushButton *Button4, *Button5;
    QProgressBar *ProgressBar1;
    // Panel3, graph and data log.
    QPushButton *Button55, *Button56;
    QPlainTextEdit *Memo2;
    PerformanceGraph *PerformanceGraph1;

    // clang-format off
    // Parameter rows, in the fixed row order:
    // caption label, value label, read button | set label, editor, set button, status shape.
    QLabel *Label4, *Label21; QPushButton *Button10; // D_type
    QLabel *Label14, *Label34; QPushButton *Button20;
    QLabel *Label50; QComboBox *ComboBox7; QPushButton *Button37; StatusShape *Shape10; // Format
    QLabel *Label6, *Label25; QPushButton *Button12;
    QLabel *Label42; QLineEdit *Edit3; QPushButton *Button29; StatusShape *Shape2; // PPr
    QLabel *Label15, *Label35; QPushButton *Button21;
    QLabel *Label51; QLineEdit *Edit9; QPushButton *Button38; StatusShape *Shape11; // N_turns
    QLabel *Label7, *Label26; QPushButton *Button13;
    QLabel *Label43; QLineEdit *Edit4; QPushButton *Button30; StatusShape *Shape3; // Dist_r
    QLabel *Label16, *Label36; QPushButton *Button22;
    QLabel *Label52; QComboBox *ComboBox8; QPushButton *Button39; StatusShape *Shape12; // Prtcl
    QLabel *Label20, *Label40; QPushButton *Button26;
    QLabel *Label56; QLineEdit *Edit10; QPushButton *Button43; StatusShape *Shape16; // Steps
    QLabel *Label18, *Label38; QPushButton *Button24;
    QLabel *Label54; QComboBox *ComboBox10; QPushButton *Button41; StatusShape *Shape14; // Pitch
    QLabel *Label19, *Label39; QPushButton *Button25;
    QLabel *Label55; QComboBox *ComboBox11; QPushButton *Button42; StatusShape *Shape15; // Res
    QLabel *Label17, *Label37; QPushButton *Button23;
    QLabel *Label53; QComboBox *ComboBox9; QPushButton *Button40; StatusShape *Shape13; // Code
    QLabel *Label59, *Label60; QPushButton *Button45;
    QLabel *Label61; QComboBox *ComboBox12; QPushButton *Button46; StatusShape *Shape17; // Mod 360
    QLabel *Label5, *Label24; QPushButton *Button11;
    QLabel *Label41; QComboBox *ComboBox4; QPushButton *Button28; StatusShape *Shape1; // Unit
    QLabel *Label62, *Label63; QPushButton *Button47;
    QLabel *Label64; QComboBox *ComboBox13; QPushButton *Button48; StatusShape *Shape18; // Enable 0
    QLabel *Label8, *Label27; QPushButton *Button14;
    QLabel *Label44; QComboBox *ComboBox5; QPushButton *Button31; StatusShape *Shape4; // Dir
    QLabel *Label9, *Label28; QPushButton *Button15;
    QLabel *Label45; QComboBox *ComboBox6; QPushButton *Button32; StatusShape *Shape5; // Decimals
    QLabel *Label10, *Label29; QPushButton *Button16;
    QLabel *Label46; QLineEdit *Edit5; QPushButton *Button33; StatusShape *Shape6; // Preset
    QLabel *Label11, *Label30; QPushButton *Button17;
    QLabel *Label47; QLineEdit *Edit6; QPushButton *Button34; StatusShape *Shape7; // Limit_P
    QLabel *Label12, *Label31; QPushButton *Button18;
    QLabel *Label48; QLineEdit *Edit7; QPushButton *Button35; StatusShape *Shape8; // Limit_N
    QLabel *Label13, *Label33; QPushButton *Button19;
    QLabel *Label49; QLineEdit *Edit8; QPushButton *Button36; StatusShape *Shape9; // Offset
    QLabel *Label65, *Label66; QPushButton *Button49;
    QLabel *Label67; QComboBox *ComboBox14; QPushButton *Button50; StatusShape *Shape19; // Enable IN
    QLabel *Label68, *Label69; QPushButton *Button53; // SW vers.
    // Below the rows: read all, set all, and the footnote of the starred rows.
    QPushButton *Button27, *Button44;
    QLabel *Label57;
    // clang-format on

    // The same rows as one table, for the layout and the device-type selection.
    ParameterPanel parameterPanel;
    DeviceTypeControls deviceTypeControls;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void CreateConnectionControls();
    void CreateDeviceTypeGroup();
    void CreatePositionControls();
    void CreateParameterGroups();
    void CreateGraphPanel();
    PerformanceGraph *CreatePerformanceGraph(QWidget *parent);
    void ConnectPositionHandlers();
    void ConnectParameterRowHandlers();
    void SetAcquisitionLocks(bool locked);
    // Cyclic reading is over: the timer stops, the bar goes back to 0, the groups unlock.
    void EndAcquisition();
    void BindRowMembers();
    void ConnectHandlers();
    // EXIT's and the close box's link steps: a running stream is stopped and the port released
    // before the window goes.
    void ReleasePortForExit();
    void SetCommandContainersEnabled(bool enabled);
    void SetMonitorShown(bool shown);
    void CreateFieldJobControls();
    std::unique_ptr<RememberedChoices> remembered_;

    template<typename Control> void Bind(Control *&member, const char *name);
};
