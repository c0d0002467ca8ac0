#pragma once
// The main window of the program.
//
// Map:
//   MainWindow (this file) - the main window: its controls, placed as designed, and every
//     handler, all private: tests and tools drive it as the operator does, clicking controls
//     found by their object names. Public are only what main needs (PresetPort,
//     RememberChoices), the save dialog and error box seams and a look at the link.
//     main_window.cpp (port START/CLOSE/EXIT, the monitor button, the hidden raw
//     command, the device-type group, the painting wait), main_window_controls.cpp (creating
//     the controls), main_window_rows.cpp (address and parameter rows, read all, set all),
//     main_window_position.cpp (position panel, display mode), main_window_acquisition.cpp
//     (cyclic reading), main_window_data_log.cpp (graph panel, position list and its saving),
//     main_window_field_jobs.cpp (find units, unit profiles, remembered port and address).
//   MessageMonitor (message_monitor.h) - the monitor window, showing the connection's
//     MessageTrace; ShowTextLog (text_log_view.h) binds a TextLog to a text box.
//   DeviceConnection (service/device_connection.h) - the window's own link to the units: its
//     DeviceLink (link/), ParameterClient with the DeviceParameterRecord (params/),
//     CyclicAcquisition (position/) and the StatusLog and MessageTrace it reports to.
//   ParameterPanel (panels/parameter_rows.h) - the two parameter groups: one ParameterRow per
//     row of the row table (params/row_rules.h), each with its caption, value label, read
//     button and, where the row can be set, its set caption, editor, set button and status
//     circle (StatusShape); BuildParameterPanel (parameter_row_widgets.h) creates them,
//     LayoutParameterRows stacks the rows of a device type.
//   DeviceTypeControls (panels/device_type_selection.h) - what choosing a device type
//     touches; SelectDeviceType and SelectDeviceTypeFromReport do the choosing.
//   Row rules (params/row_rules.h) - what each row's "read" and "set" does, widget-free: the
//     row handlers read the editor, pass the address box's address and show the rule's answer.
//   PerformanceGraph, DecoratedButton, DesignGroupBox (panels/) - the graph and the painted
//     controls; design_controls.h makes each control at its design place.
//
// How a click becomes a frame: a button's clicked() signal runs its handler, a private slot (a
// row's "read" runs onRowReadClicked(row); a radio of the device-type group, through the group's
// idToggled, runs onDeviceTypeChosen -> SelectDeviceType). The handler takes the frame address
// from the address box (FrameAddress) and calls an operation of the connection's
// ParameterClient (e.g. DeviceTypeCommand), which runs DeviceLink::ExecuteCommand: SendFrame
// writes the 14 bytes through the connection's SerialDriver (QtSerialDriver in the program) and
// ReceiveFrame reads the reply; the whole exchange comes back as an ExchangeResult
// (link/exchange_result.h), which the client decodes or words. Frames go to the MessageTrace while
// the monitor is shown (the monitor button turns the link's tracing on and off), results to the
// StatusLog; the handler then updates the window.
//
// How the window keeps painting: everything runs on the UI thread, one handler at a time, and
// an exchange still waits for the unit inside its handler. The window turns on the driver's
// painting wait (QtSerialDriver::SetPaintingWait): each wait for bytes, for a write or for a
// pause runs a local QEventLoop with ExcludeUserInputEvents. Paint events, and with them new
// status-log lines, circles, the position text and the bar, are handled as they happen; the
// operator's clicks and keys stay queued by Qt and are handled in order once the handler has
// returned to the main loop. What else could run inside such a wait is the window's own: the
// acquisition timer's tick is held back (onAcquisitionTick, inside a wait, marks it due and
// returns) and runs once the exchange is over, as a tick that fell due during a blocking wait
// would; a close of the window or the monitor by the system waits the same way. The exchange
// is over when an event posted at the end of a wait is handled outside any wait
// (FinishExchange): no event loop runs between two waits of one handler, so that is back in
// the main loop (or in a dialog's own loop, such as the find-units scan between addresses). A busy
// cursor shows once the exchange has taken 200 ms. The command line and the gateway leave the
// painting wait off: their waits block as before and nothing of theirs runs inside them. A worker
// thread would have needed the link, its logs and the record shared across threads; the local loop
// keeps them on one thread.

#include "panels/device_type_selection.h"
#include "panels/parameter_rows.h"
#include "service/device_connection.h"
#include "service/position_csv.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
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
class MessageMonitor;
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

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // `driver` serves the window's port (tests pass a scripted one); none: the QSerialPort driver.
    // A QSerialPort driver, given or own, waits painting (see the map above).
    explicit MainWindow(SerialDriver *driver = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Adds `path` to the port box (unless listed) and selects it: the --port option.
    void PresetPort(const QString &path);
    // From now on the port and address used are kept in `choices`; the stored ones are
    // preselected now (the program's main does this; tests leave it off).
    void RememberChoices(std::unique_ptr<RememberedChoices> choices);

    // The save dialog and the error box; when set, they replace the standard ones (tests).
    void SetSaveDialog(std::function<QString(SaveDialogRequest &)> dialog);
    void SetErrorBox(std::function<void(const QString &)> errorBox);

    // The window's link, to look at: whether the port is open, tracing, attempts.
    const DeviceLink &Link() const { return Connection.Link; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onExitClicked();
    void onStartClicked();
    void onCloseClicked();
    void onMonitorClicked();
    void onRawCommandClicked(); // the hidden test command
    // A radio of the device-type group has become checked, by the operator or the program.
    void onDeviceTypeChosen(int deviceType);

    // Position panel, display mode, cyclic reading, graph and data log
    // (main_window_position.cpp, main_window_acquisition.cpp, main_window_data_log.cpp).
    void onPositionReadClicked();
    void onPositionResetClicked(); // reset it, then read it
    void onAbsoluteChosen();
    void onRelativeChosen();
    void onCyclicStartClicked();
    void onCyclicStopClicked();
    void onAcquisitionTick();
    void onGraphClicked(); // open/close the graph panel
    void onPositionListChanged();
    void onSaveDataClicked();
    void onClearListClicked();

    // Address and parameter rows: read, set, read all, set all (main_window_rows.cpp).
    void onAddressReadClicked(); // the address, then the device type
    void onAddressSetClicked();
    void onRowReadClicked(RowId row);
    void onRowSetClicked(RowId row);
    void onReadAllClicked();
    void onSetAllClicked();

    // --- our additions: the field jobs (main_window_field_jobs.cpp) ---
    void onFindUnitsClicked(); // "find" by the address box, Ctrl+F: scan the line for units
    void onProfileClicked();   // "Unit profile...": save, compare and apply a configuration
    // Puts a found unit's address in the address box and selects its type as the address
    // "read" does.
    void UseFoundUnit(int address);

private:
    std::unique_ptr<SerialDriver> ownDriver_; // before Connection, which uses it

    // The window's link to the units on its port, with its record and logs.
    DeviceConnection Connection;
    // The frame address: the address box's text as it stands, by the leading-number rule.
    std::uint8_t FrameAddress() const;

    // Shows a position count in the position box and, for the decimal units, appends it to
    // the position list.
    void DisplayPosition(double count);

    QPushButton *findUnitsButton = nullptr;
    QPushButton *profileButton = nullptr;
    FindUnitsDialog *findUnitsDialog = nullptr; // while open
    ProfileDialog *profileDialog = nullptr;     // while open

    // What SetSaveDialog and SetErrorBox gave; empty: the standard dialog and box.
    std::function<QString(SaveDialogRequest &)> saveDialog;
    // The list's entries as they arrived, for "CSV with time"; emptied with the list.
    std::vector<PositionListEntry> PositionListEntries;
    std::function<void(const QString &)> ShowErrorBox;
    QString LastSavedFileName;

    // --- the monitor window ---
    MessageMonitor *monitor = nullptr;

    // --- controls ---
    QLabel *bannerImage, *bannerCaption;
    QLabel *portLabel, *baudRateLabel;
    QComboBox *portBox, *baudRateBox;
    QPushButton *startButton, *closeButton, *exitButton, *monitorButton;
    QPlainTextEdit *statusLog;
    QLineEdit *rawCommandEdit; // hidden, with its button
    QPushButton *rawCommandButton;
    QTimer *acquisitionTimer;

    // "Device type": the address and the seven device types, one radio each.
    QGroupBox *deviceTypeGroup;
    QLabel *addressLabel;
    QComboBox *addressBox;
    QPushButton *addressReadButton, *addressSetButton;
    QButtonGroup *deviceTypeButtons; // the radios, each with its type code as id
    QRadioButton *deviceTypeRadio(int deviceType) const;
    // Display mode.
    QFrame *displayModePanel;
    QLabel *displayModeLabel;
    QRadioButton *absoluteRadio, *relativeRadio;
    // The position display.
    QFrame *positionPanel;
    QLabel *positionCaption, *graphLabel;
    QLineEdit *positionEdit;
    QPushButton *positionReadButton, *positionResetButton, *graphButton;
    // "Reading position" (cyclic).
    QGroupBox *cyclicReadingGroup;
    QLabel *cycleTimeLabel, *cycleTimeUnitLabel;
    QLineEdit *cycleTimeEdit;
    QPushButton *cyclicStartButton, *cyclicStopButton;
    QProgressBar *acquisitionProgress;
    // The graph panel and the position list.
    QFrame *graphPanel;
    QPushButton *saveDataButton, *clearListButton;
    QPlainTextEdit *positionList;
    PerformanceGraph *positionGraph;

    // "Read Parameters" and "Set Parameters": the rows, read-all, set-all and the footnote.
    QGroupBox *readParametersGroup, *setParametersGroup;
    ParameterPanel parameterPanel;
    ParameterRow &row(RowId id) { return parameterPanel.Row(id); }
    DeviceTypeControls deviceTypeControls;

    void CreateControls();
    void CreateConnectionControls();
    void CreateDeviceTypeGroup();
    void CreatePositionControls();
    void CreateParameterGroups();
    void CreateGraphPanel();
    PerformanceGraph *CreatePerformanceGraph(QWidget *parent);
    void CreateMonitor();
    void FillPortBox();
    void ConnectPositionHandlers();
    void ConnectParameterRowHandlers();
    void SetAcquisitionLocks(bool locked);
    // Cyclic reading is over: the timer stops, the bar goes back to 0, the groups unlock.
    void EndAcquisition();
    void ConnectHandlers();
    // EXIT's and the close box's link steps: a running stream is stopped and the port released
    // before the window goes.
    void ReleasePortForExit();
    void SetCommandContainersEnabled(bool enabled);
    void SetMonitorShown(bool shown);
    void CreateFieldJobControls();
    std::unique_ptr<RememberedChoices> remembered_;

    // The painting wait (main_window.cpp).
    void OnDriverWait(bool waiting);
    void FinishExchange();
    void ShowBusyCursor();
    int waitDepth_ = 0;               // > 0: inside the driver's wait, in the middle of a handler
    bool exchangeInProgress_ = false; // from the first wait until back in the main loop
    bool finishPosted_ = false;
    bool busyCursorShown_ = false;
    bool tickHeldBack_ = false;
    QList<QPointer<QWidget>> closesHeldBack_;
    QTimer *busyCursorTimer_ = nullptr;
};
