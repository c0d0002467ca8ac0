/*
 * Checks how the main window looks when it is built and how its editors, port list and device type
 * radios react to input, over a fake serial driver. Two tables hold the expected state of the
 * controls and row editors, and the first two tests walk them. Widgets are found by object name,
 * so renaming one in the window breaks its table entry. Small helpers turn different widget kinds
 * into plain text and lists that can be compared directly. Tests that exchange frames call Start
 * first to open the port.
 */
#include "tests/app/window_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

// Tries the widget kinds in turn and returns the first match's caption or content. Other kinds,
// such as plain panels, give a null string, which compares equal to the empty text in the tables.
QString TextOf(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentText();
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    return {};
}

// Lists the items in display order, so comparisons also check the order.
QStringList ItemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Goes block by block, so empty lines are kept. Even an empty document has one block and gives one
// empty string, not an empty list.
QStringList MemoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// Tells whether the widget itself is enabled, leaving out its parent's state. A radio inside the
// disabled deviceTypeGroup counts as enabled here, while isEnabled() would report false for it.
bool OwnEnabled(const QWidget *widget)
{
    return widget->isEnabledTo(widget->parentWidget());
}

// Design state of the top-level controls and of the controls in the small containers
// (position in the parent, size, caption or text, font height; 0: not checked).
struct DesignedControl
{
    const char *name;
    // In the parent's coordinates, which is why controls in different containers can share the
    // same x and y.
    QRect geometry;
    // A null pointer skips the text check, while an empty string demands that the control has no
    // text.
    const char *text;
    int fontPixels;
    // The control's own flag, as OwnEnabled reports it, not the effect of a disabled container.
    bool enabled;
    // The control's own flag as well: a child of a hidden panel is listed as false unless it was
    // hidden itself.
    bool hidden;
};

// The status log has no text here because TextOf does not read plain text editors; a test of its
// own checks its lines. The port box is left out because its text depends on the ports found.
const DesignedControl designedControls[] = {
    {"bannerImage", {0, 0, 681, 49}, "", 0, true, false},
    {"portLabel", {8, 58, 113, 24}, "Serial port:", 19, true, false},
    {"portBox", {128, 56, 89, 32}, nullptr, 19, true, false},
    {"baudRateLabel", {8, 88, 113, 16}, "Baud rate:", 13, true, true},
    {"baudRateBox", {128, 86, 89, 21}, "9600", 0, false, true},
    {"startButton", {8, 112, 209, 25}, "START Serial Communication", 13, true, false},
    {"closeButton", {8, 144, 209, 25}, "CLOSE Serial Communication", 13, true, false},
    {"statusLog", {232, 56, 249, 113}, nullptr, 11, true, false},
    {"exitButton", {496, 56, 179, 25}, "EXIT", 13, true, false},
    {"cyclicReadingGroup", {496, 88, 177, 81}, "   Reading position   ", 11, false, false},
    {"deviceTypeGroup", {8, 184, 105, 257}, "   Device type   ", 11, false, false},
    {"positionPanel", {128, 184, 545, 52}, "", 0, false, false},
    {"readParametersGroup", {128, 248, 265, 433}, "   Read Parameters   ", 11, true, true},
    {"setParametersGroup", {408, 248, 265, 433}, "   Set Parameters   ", 11, true, true},
    {"graphPanel", {8, 376, 665, 289}, "", 0, true, true},
    {"displayModePanel", {8, 456, 105, 73}, "", 0, false, false},
    {"rawCommandEdit", {8, 544, 121, 21}, "Edit11", 0, true, true},
    {"rawCommandButton", {8, 568, 75, 25}, "Button52", 0, true, true},
    {"monitorButton", {544, 720, 129, 25}, "View message   >>", 13, true, false},
    {"addressLabel", {8, 16, 41, 13}, "Address:", 11, true, false},
    {"addressBox", {8, 38, 41, 21}, "00", 11, true, false},
    {"addressReadButton", {49, 30, 49, 17}, "read", 13, true, false},
    {"addressSetButton", {49, 48, 49, 17}, "set", 13, true, false},
    {"eIncrRadio", {8, 80, 89, 17}, "E_Incr", 11, true, false},
    {"e1VppRadio", {8, 104, 89, 17}, "E_1Vpp", 11, true, false},
    {"eSsiRadio", {8, 128, 89, 17}, "E_SSI", 11, true, false},
    {"mSensRadio", {8, 152, 89, 17}, "M_Sens", 11, true, false},
    {"mIncrRadio", {8, 176, 89, 17}, "M_Incr", 11, true, false},
    {"m1VppRadio", {8, 200, 89, 17}, "M_1Vpp", 11, true, false},
    {"mSsiRadio", {8, 224, 89, 17}, "M_SSI", 11, true, false},
    {"displayModeLabel", {8, 8, 84, 16}, "Display mode", 13, true, false},
    {"absoluteRadio", {8, 32, 89, 17}, "absolute", 11, true, false},
    {"relativeRadio", {8, 48, 89, 17}, "relative", 11, true, false},
    {"positionCaption", {24, 12, 113, 24}, "Position [mm]", 19, true, false},
    {"positionEdit", {168, 9, 177, 32}, "Position", 19, true, false},
    {"positionReadButton", {376, 1, 75, 25}, "read", 13, true, false},
    {"positionResetButton", {376, 26, 75, 25}, "reset", 13, true, false},
    {"graphLabel", {464, 8, 62, 13}, "graph of pos.", 11, true, false},
    {"graphButton", {464, 26, 75, 25}, "open", 13, true, false},
    {"cycleTimeLabel", {16, 20, 53, 13}, "Cyclic time:", 11, true, false},
    {"cycleTimeEdit", {88, 16, 41, 21}, "100", 11, true, false},
    {"cycleTimeUnitLabel", {136, 20, 13, 13}, "ms", 11, true, false},
    {"cyclicStartButton", {8, 40, 75, 25}, "Start", 13, true, false},
    {"cyclicStopButton", {94, 40, 75, 25}, "Stop", 13, true, false},
    {"acquisitionProgress", {8, 65, 161, 9}, nullptr, 0, true, false},
    {"saveDataButton", {16, 9, 105, 25}, "SAVE data", 13, true, false},
    {"clearListButton", {16, 33, 105, 25}, "clear", 13, true, false},
    {"positionList", {16, 56, 105, 225}, nullptr, 0, true, false},
    {"positionGraph", {146, 8, 505, 273}, nullptr, 0, true, false},
};

// Each row editor as designed: its start text and either its list or its typing limit.
struct DesignedEditor
{
    const char *name;
    const char *startText;
    // Empty for a typed editor. The test picks the list check or the length check by the widget's
    // class, not by this field.
    QStringList items;
    // Checked only for line edits; the zero given for lists is not used.
    int maxLength;
};

// One entry for each settable row, 19 in all, a number that also enters the control count in
// ParameterRowsStartInTheirDesignState.
const DesignedEditor designedEditors[] = {
    {"formatEditor", "13-25", {"13-25", "25-32"}, 0},
    {"pulsesPerRevEditor", "4096", {}, 9},
    {"turnsEditor", "4096", {}, 9},
    {"distancePerRevEditor", "4096", {}, 9},
    {"protocolEditor", "Tree", {"Shift", "Tree"}, 0},
    {"stepsEditor", "524288", {}, 9},
    {"pitchEditor", "10", {"10", "20", "25", "32", "40", "50"}, 0},
    {"resolutionEditor",
     "0.001",
     {"0.001", "0.002", "0.005", "0.01", "0.02", "0.025", "0.04", "0.05", "0.1", "0.25", "0.5",
      "1"},
     0},
    {"codeEditor", "Gray", {"Gray", "Bin"}, 0},
    {"modulo360Editor", "OFF", {"OFF", "ON"}, 0},
    {"unitEditor", "Dec", {"Dec", "Inch", "Ifrct"}, 0},
    {"enableZeroEditor", "OFF", {"OFF", "ON"}, 0},
    {"directionEditor", "Up", {"Up", "Down"}, 0},
    {"decimalsEditor", "0", {"0", "1", "2", "3", ""}, 0},
    {"presetEditor", "0", {}, 9},
    {"limitPlusEditor", "0", {}, 8},
    {"limitMinusEditor", "0", {}, 8},
    {"offsetEditor", "0", {}, 8},
    {"enableInputEditor", "OFF", {"OFF", "ON"}, 0},
};

using MainWindowTest = FakeWindowTest;

// Compares a window that has not opened a port with the table, then checks the lists, tool tips
// and timer that the table cannot hold.
TEST_F(MainWindowTest, StartsWithTheDesignedControls)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Norvex Electronic") + QString(29, ' ') +
                                         "Serial communication" + QString(4, ' ') + "PC" +
                                         QString(3, ' ') + "PX550 ");
    EXPECT_EQ(window->size(), QSize(681, 745));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(61, 57, 53));
    EXPECT_EQ(Find(*window, "statusLog")->palette().color(QPalette::Base),
              QColor(0x6B, 0x6B, 0x6B));

    for (const DesignedControl &design : designedControls) {
        SCOPED_TRACE(design.name);
        auto *control = window->findChild<QWidget *>(QString::fromLatin1(design.name));
        // Fatal, because a missing control would be dereferenced below. The trace above names the
        // table entry that failed.
        ASSERT_NE(control, nullptr);
        if (qobject_cast<QLabel *>(control)) {
            // Captions may widen a label to the right; its place and height stay.
            EXPECT_EQ(control->pos(), design.geometry.topLeft());
            EXPECT_EQ(control->height(), design.geometry.height());
            // Only the width may grow. The position caption, for example, must be at least 113
            // wide but exactly 24 high.
            EXPECT_GE(control->width(), design.geometry.width());
        } else {
            EXPECT_EQ(control->geometry(), design.geometry);
        }
        if (design.text) {
            EXPECT_EQ(TextOf(control), QString::fromLatin1(design.text));
        }
        if (design.fontPixels) {
            EXPECT_EQ(control->font().pixelSize(), design.fontPixels);
        }
        EXPECT_EQ(OwnEnabled(control), design.enabled);
        EXPECT_EQ(control->isHidden(), design.hidden);
    }

    EXPECT_EQ(ItemsOf(Find<QComboBox>(*window, "baudRateBox")),
              QStringList({"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                           "115600", "230400", "460800", "921600"}));
    const QStringList addresses = ItemsOf(Find<QComboBox>(*window, "addressBox"));
    // Fatal, since front() and back() must not be called on an empty list. The entries run from
    // "00" to "31", two digits each.
    ASSERT_EQ(addresses.size(), 32);
    EXPECT_EQ(addresses.front(), "00");
    EXPECT_EQ(addresses.back(), "31");
    EXPECT_TRUE(Find<QRadioButton>(*window, "absoluteRadio")->isChecked());
    const auto typeRadios = Find(*window, "deviceTypeGroup")->findChildren<QRadioButton *>();
    EXPECT_EQ(typeRadios.size(), 7);
    // No device type may be preselected, unlike the display mode, where absolute is checked from
    // the start.
    for (QRadioButton *radio : typeRadios)
        EXPECT_FALSE(radio->isChecked()) << radio->objectName().toStdString();
    EXPECT_EQ(DeviceTypeRadio(*window, M_Incr)->toolTip(),
              "Linear incremental sensors with Push-Pull or Line Driver output ");
    EXPECT_EQ(Find(*window, "cycleTimeEdit")->toolTip(), "from 100 to 10000 ms");
    // The timer starts out with 1 ms and stopped, although the cycle time field already shows 100.
    EXPECT_EQ(AcquisitionTimer(*window)->interval(), 1);
    EXPECT_FALSE(AcquisitionTimer(*window)->isActive());
    EXPECT_TRUE(Monitor(*window)->isHidden());
}

// Walks the rows by RowId and takes the expected captions and name stems from the same rule table,
// so a new row is covered without a new entry here. The total below must then be adapted.
TEST_F(MainWindowTest, ParameterRowsStartInTheirDesignState)
{
    const char *const readSide[] = {"Caption", "Value", "ReadButton"};
    const char *const setSide[] = {"SetCaption", "Editor", "SetButton", "Circle"};
    int controls = 0;
    for (int i = 0; i < ParameterRowCount; ++i) {
        const RowId id = static_cast<RowId>(i);
        const RowRule &rule = RuleOf(id);
        SCOPED_TRACE(rule.caption);
        // Adds one for each control that is found, so the sum shows at the end whether any is
        // missing.
        for (const char *part : readSide)
            controls += RowControl(*window, id, part) != nullptr;
        auto *caption = RowControl<QLabel>(*window, id, "Caption");
        auto *readButton = RowControl<QPushButton>(*window, id, "ReadButton");
        EXPECT_EQ(caption->text(), QString::fromLatin1(rule.caption));
        EXPECT_EQ(RowValue(*window, id), "_ _ _");
        EXPECT_TRUE(caption->isHidden());
        EXPECT_TRUE(RowControl(*window, id, "Value")->isHidden());
        EXPECT_FALSE(readButton->isHidden());
        EXPECT_EQ(readButton->text(), "read");
        const QString setButtonName = QString::fromLatin1(rule.name) + "SetButton";
        // A row without a set button is taken as read-only and skips the set side. A button lost
        // by mistake would pass here, but the total would then fall short.
        if (!window->findChild<QWidget *>(setButtonName))
            continue; // a read-only row
        for (const char *part : setSide)
            controls += RowControl(*window, id, part) != nullptr;
        auto *setButton = RowControl<QPushButton>(*window, id, "SetButton");
        EXPECT_TRUE(RowControl(*window, id, "SetCaption")->isHidden());
        EXPECT_TRUE(RowControl(*window, id, "Editor")->isHidden());
        EXPECT_TRUE(RowControl(*window, id, "Circle")->isHidden());
        EXPECT_FALSE(setButton->isHidden());
        EXPECT_EQ(setButton->text(), "set");
        EXPECT_EQ(RowCircle(*window, id), QColor(Qt::white));
    }
    // 21 rows with 3 read-side controls give 63, and 19 settable rows with 4 set-side controls
    // give 76, together 139. The two remaining rows are read-only.
    EXPECT_EQ(controls, 139);
    // The star refers to the footnote checked below: these values are set in the decimal unit. Res
    // stands for the rows without a star.
    EXPECT_EQ(RowControl<QLabel>(*window, RowId::DistR, "SetCaption")->text(), "Dist_r *");
    EXPECT_EQ(RowControl<QLabel>(*window, RowId::LimitP, "SetCaption")->text(), "Limit_P *");
    EXPECT_EQ(RowControl<QLabel>(*window, RowId::Res, "SetCaption")->text(), "Res");
    EXPECT_EQ(Find<QLabel>(*window, "footnoteLabel")->text(),
              "* set value in decimal measure unit ");
    EXPECT_EQ(Find<QPushButton>(*window, "readAllButton")->text(), "Read all parameters");
    EXPECT_EQ(Find<QPushButton>(*window, "setAllButton")->text(), "Set all parameters");
    EXPECT_EQ(RowControl(*window, RowId::LimitN, "Caption")->toolTip(), "Limit swith -");

    for (const DesignedEditor &design : designedEditors) {
        SCOPED_TRACE(design.name);
        auto *editor = window->findChild<QWidget *>(QString::fromLatin1(design.name));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->size(), QSize(97, 21));
        EXPECT_EQ(TextOf(editor), QString::fromLatin1(design.startText));
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            EXPECT_EQ(ItemsOf(list), design.items);
            EXPECT_TRUE(list->isEditable());
            // A completer could replace typed text with a listed item, which would break the next
            // test.
            EXPECT_EQ(list->completer(), nullptr);
        } else {
            // The cast is unchecked and relies on each editor being either a combo box or a line
            // edit.
            EXPECT_EQ(static_cast<QLineEdit *>(editor)->maxLength(), design.maxLength);
        }
    }
}

// Types through the line edit inside each box, so the keys take the path a user's typing takes.
TEST_F(MainWindowTest, EditorsKeepTypedTextAsTyped)
{
    // An item typed in another case stays as typed, and Enter adds no item.
    auto *direction = RowControl<QComboBox>(*window, RowId::Dir, "Editor");
    direction->setFocus();
    direction->lineEdit()->clear();
    QTest::keyClicks(direction->lineEdit(), "down");
    QTest::keyClick(direction->lineEdit(), Qt::Key_Return);
    // The list has "Down". By default Qt's editable combo box adds unknown text on Enter and may
    // match an item without regard to case, so both the text and the count are checked.
    EXPECT_EQ(direction->currentText(), "down");
    EXPECT_EQ(direction->count(), 2);

    // The address box takes two typed characters, yet shows the program's "- -" whole.
    Start();
    auto *addressBox = Find<QComboBox>(*window, "addressBox");
    QLineEdit *address = addressBox->lineEdit();
    address->clear();
    QTest::keyClicks(address, "123");
    // The third key is dropped: "123" becomes "12".
    EXPECT_EQ(addressBox->currentText(), "12");
    // A failed address read shows "- -".
    Click(*window, "addressReadButton");
    // Three characters, so the limit of two must apply to typing alone and not to text the program
    // sets.
    EXPECT_EQ(addressBox->currentText(), "- -");
}

TEST_F(MainWindowTest, PortListComesFromTheSystemSortedWithFallbackNames)
{
    // The port list is filled when the window is built, so changing the driver's ports needs a new
    // window. The old one goes first, because it uses the same driver.
    window.reset();
    link.driver.ports = {"COM2", "/dev/ttyUSB1", "COM10"};
    window = std::make_unique<MainWindow>(&link.driver);
    auto *portBox = Find<QComboBox>(*window, "portBox");
    // The order is by text, not by number: "/" sorts before "C", and COM10 comes before COM2
    // because "1" sorts before "2". The first entry is selected.
    EXPECT_EQ(ItemsOf(portBox), QStringList({"/dev/ttyUSB1", "COM10", "COM2"}));
    EXPECT_EQ(portBox->currentText(), "/dev/ttyUSB1");

    window.reset();
    // With no ports reported, the window offers four fixed names that depend on the platform.
    link.driver.ports.clear();
    window = std::make_unique<MainWindow>(&link.driver);
    portBox = Find<QComboBox>(*window, "portBox");
#ifdef Q_OS_WIN
    EXPECT_EQ(ItemsOf(portBox), QStringList({"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(portBox->currentText(), "COM1");
#else
    EXPECT_EQ(ItemsOf(portBox),
              QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
    EXPECT_EQ(portBox->currentText(), "/dev/ttyS0");
#endif

    // --port: a new path goes first and is selected; a listed one is only selected.
    window->PresetPort(QStringLiteral("/tmp/px550-sim"));
    EXPECT_EQ(portBox->currentText(), "/tmp/px550-sim");
    EXPECT_EQ(portBox->itemText(0), "/tmp/px550-sim");
    window->PresetPort(ItemsOf(portBox).back());
    // Four fallback names and the preset path make five. Presetting the listed last entry must
    // move the selection to index 4 without adding a sixth.
    EXPECT_EQ(portBox->count(), 5);
    EXPECT_EQ(portBox->currentIndex(), 4);
}

TEST_F(MainWindowTest, StatusLogStartsWithTheNoticeUnderThreeEmptyLines)
{
    const QStringList startLines = {"", "", "", "               SERIAL PORT NOT ACTIVE !!!"};
    // The comparison covers the whole log, so the leading spaces and the number of empty lines
    // matter.
    EXPECT_EQ(MemoLines(Find<QPlainTextEdit>(*window, "statusLog")), startLines);
}

// The window runs a radio's handler when it becomes checked, not on every click: clicking the
// checked radio again sends nothing.
using DeviceTypeWindowTest = FakeWindowTest;

TEST_F(DeviceTypeWindowTest, ClickingTheCheckedRadioSendsNothing)
{
    Start();
    link.driver.respond = EchoResponder();
    QRadioButton *radio = DeviceTypeRadio(*window, E_Incr);
    Click(radio);
    ASSERT_TRUE(radio->isChecked());
    // Counted after the first click, whose own frames must not enter the comparison.
    const std::size_t sent = link.driver.writtenFrames.size();
    Click(radio);
    EXPECT_EQ(link.driver.writtenFrames.size(), sent);
    EXPECT_TRUE(radio->isChecked());
}

} // namespace
