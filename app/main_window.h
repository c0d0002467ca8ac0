#pragma once
// The main window of the program.
//
// Map:
//   MainWindow (this file) - the main window: its controls, placed as designed, and every
//     handler, all private: tests and tools drive it as the operator does, clicking controls
//     found by their object names. Handlers by file: main_window.cpp (START/CLOSE/EXIT, the
//     monitor button, the hidden raw command, the device-type group, the painting wait),
//     main_window_controls.cpp (creating the controls), main_window_rows.cpp (address and
//     parameter rows, read all, set all), main_window_position.cpp (position panel, display
//     mode), main_window_acquisition.cpp (cyclic reading), main_window_data_log.cpp (graph,
//     position list and its saving), main_window_field_jobs.cpp (find units, unit profiles,
//     remembered port and address), main_window_trend.cpp (the trend of every position shown,
//     in TrendWindow, app/trend_window.h), main_window_history.cpp (the change history: every
//     write recorded from what its set handed back, through service/history/history_rows.h,
//     the History... dialog), main_window_report.cpp (the commissioning report, in
//     ReportDialog, app/report_dialog.h).
//   UnitModel (DeviceParameterRecord, params/) - the window's own model of its unit: what the
//     unit answered and what the operator entered; the position text and the rows read it.
//   DeviceConnection (service/device_connection.h) - the window's link to the units: its
//     DeviceLink (link/), ParameterClient (params/), CyclicAcquisition (position/) and the
//     StatusLog and MessageTrace they report to. MessageMonitor shows the MessageTrace.
//     Its jobs run on a WindowLine (app/window_line.h): the DeviceLink, or a line a running
//     gateway lends (px550://HOST:PORT/LINE in the port box; LentLine, lend/lent_line.h).
//   ParameterPanel (panels/parameter_rows.h) - one ParameterRow per row of the row table, each
//     with its caption, value label, buttons, editor and status circle; Row rules
//     (params/row_rules.h) say, widget-free, what each row's "read" and "set" does, and take
//     each parameter's facts (code, list entries, device types) from the parameter catalogue
//     (params/parameter_catalogue.h) that every front end reads.
//   DeviceTypeControls (panels/device_type_selection.h) - what choosing a device type touches.
//
// How a click becomes a frame: a button's clicked() signal runs its handler (a row's "read"
// runs onRowReadClicked(row); a radio of the device-type group runs onDeviceTypeChosen ->
// SelectDeviceType). The handler takes the frame address from the address box (FrameAddress)
// and calls the connection's ParameterClient (e.g. Read(Parameter::DeviceType, address)), which
// runs DeviceLink::ExecuteCommand: the 14 bytes go out through the SerialDriver (QtSerialDriver
// in the program) and the reply comes back as an ExchangeResult (link/exchange_result.h); the
// client hands back the value or the failure with it. Frames go to the MessageTrace while the
// monitor is shown, OK/FAIL lines to the StatusLog; the handler stores what the unit said in
// UnitModel and updates the window.
//
// How the window keeps painting: everything runs on the UI thread, one handler at a time, and
// an exchange waits for the unit inside its handler. Each wait of the driver (SetPaintingWait)
// runs a local QEventLoop with ExcludeUserInputEvents: paint events are handled as they happen
// (log lines, circles, the position, the bar), the operator's clicks and keys stay queued until
// the handler has returned. A close by the system that falls inside a wait is held back and
// runs once the exchange is over, which FinishExchange notices back in the main loop (or a
// dialog's own loop). The acquisition timer's tick that falls due inside a handler's wait is
// skipped: the timer's next tick collects the frame. No tick runs from FinishExchange's posted
// call: posted calls go ahead of the window system's input, and a tick waiting there, with the
// next due inside its wait, would hold the operator's clicks back as long as the stream runs.
// A busy cursor shows once an exchange has taken 200 ms. The command line and the gateway
// leave the painting wait off. A worker thread would have needed the link, its logs and the
// model shared across threads; the local loop keeps them on one thread.

#include "app/lent_token.h"
#include "app/window_line.h"
#include "panels/device_type_selection.h"
#include "panels/parameter_rows.h"
#include "position/trend_series.h"
#include "service/device_connection.h"
#include "service/history/history_recorder.h"
#include "service/position_csv.h"
#include "service/unit_profile.h"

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
class TrendWindow;
class HistoryDialog;
class ReportDialog;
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
    // The authority that signed a gateway's certificate, for a px550s:// line: --lend-cafile.
    // None given: PX550_LEND_CAFILE, else the system's authorities.
    void SetLendCaFile(const QString &path) { lendCaFile_ = path; }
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
    void onProfileClicked();   // "Unit profile...": save, compare, apply, create and edit
    // Puts a found unit's address in the address box and selects its type as the address
    // "read" does.
    void UseFoundUnit(int address);
    void onTrendClicked();   // "Trend...", Ctrl+T: the positions over time (main_window_trend.cpp)
    void onHistoryClicked(); // "History...": the change history (main_window_history.cpp)
    // "Report...": the commissioning report of units on the line (main_window_report.cpp)
    void onReportClicked();

public:
    // Waits until every write recorded so far is in the change history (tests, the dialog).
    bool FlushHistory();

private:
    std::unique_ptr<SerialDriver> ownDriver_; // before Connection, which uses it
    // What every job runs on: Connection's link, or a line a gateway lends (px550://).
    WindowLine line_;

    // The window's link to the units on its port, with its logs.
    DeviceConnection Connection;
    // The port is open, or a gateway's line is lent to the window.
    bool LineIsOpen() const { return Connection.Link.PortIsOpen() || line_.IsLent(); }
    // START on a px550:// line: the token (asked once), then the gateway.
    void StartOnLentLine();
    LentTokenKeeper lentToken_;
    QString lendCaFile_;
    // The window's model of the unit it talks to: what the unit answered and what the operator
    // entered. The handlers fill it from the client's results; the position text and the rows
    // read it.
    DeviceParameterRecord UnitModel;
    // The frame address: the address box's text as it stands, by the leading-number rule.
    std::uint8_t FrameAddress() const;

    // Shows a position count in the position box and, for the decimal units, appends it to
    // the position list.
    void DisplayPosition(std::int64_t count);

    QPushButton *findUnitsButton = nullptr;
    QPushButton *profileButton = nullptr;
    FindUnitsDialog *findUnitsDialog = nullptr; // while open
    ProfileDialog *profileDialog = nullptr;     // while open

    // Every position shown, with its time, for the trend; kept while its window is closed.
    TrendSeries trendSeries;
    QPushButton *trendButton = nullptr;
    TrendWindow *trendWindow = nullptr; // from its first opening
    void CreateTrendControls();
    void AddToTrend(std::int64_t count);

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

    // The change history (main_window_history.cpp): every write to a unit, recorded off the
    // exchange's path; the store is opened with the first one.
    QPushButton *historyButton = nullptr;
    HistoryDialog *historyDialog = nullptr; // while open
    std::unique_ptr<HistoryRecorder> history_;
    bool historyProblemTold_ = false;
    void CreateHistoryControls();
    std::optional<HistoryLocation> HistoryLocationOrTell();
    void TellHistoryProblem(const QString &problem);
    HistoryEntry NewHistoryRow() const;
    void RecordWrite(HistoryEntry entry);
    // A set a handler made (SetsMade), of a parameter that held `before` in the model.
    void RecordParameterSet(const SetMade &set, std::int32_t before);
    void RecordProfileApply(const UnitProfile &file, const ApplyReport &report,
                            const QString &reason);
    void RecordDisplayMode(std::uint8_t before, std::uint8_t mode, const ParameterReply &set);

    // The commissioning report (main_window_report.cpp).
    QPushButton *reportButton = nullptr;
    ReportDialog *reportDialog = nullptr; // while open
    void CreateReportControls();

    // The painting wait (main_window.cpp).
    void OnDriverWait(bool waiting);
    void FinishExchange();
    void ShowBusyCursor();
    int waitDepth_ = 0;               // > 0: inside the driver's wait, in the middle of a handler
    bool exchangeInProgress_ = false; // from the first wait until back in the main loop
    bool finishPosted_ = false;
    bool busyCursorShown_ = false;
    QList<QPointer<QWidget>> closesHeldBack_;
    QTimer *busyCursorTimer_ = nullptr;
};
