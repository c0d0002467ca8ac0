#include "tests/app/form_fixture.h"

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

QStringList ItemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList MemoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

bool OwnEnabled(const QWidget *widget)
{
    return widget->isEnabledTo(widget->parentWidget());
}

// Design state of the top-level controls and of the controls in the small containers
// (position in the parent, size, caption or text, font height; 0: not checked).
struct DesignedControl
{
    const char *name;
    QRect geometry;
    const char *text;
    int fontPixels;
    bool enabled;
    bool hidden;
};

const DesignedControl designedControls[] = {
    {"Image1", {0, 0, 681, 49}, "", 0, true, false},
    {"Label1", {8, 58, 113, 24}, "Serial port:", 19, true, false},
    {"ComboBox1", {128, 56, 89, 32}, nullptr, 19, true, false},
    {"Label2", {8, 88, 113, 16}, "Baud rate:", 13, true, true},
    {"ComboBox2", {128, 86, 89, 21}, "9600", 0, false, true},
    {"Button2", {8, 112, 209, 25}, "START Serial Communication", 13, true, false},
    {"Button3", {8, 144, 209, 25}, "CLOSE Serial Communication", 13, true, false},
    {"Memo1", {232, 56, 249, 113}, nullptr, 11, true, false},
    {"Button1", {496, 56, 179, 25}, "EXIT", 13, true, false},
    {"GroupBox2", {496, 88, 177, 81}, "   Reading position   ", 11, false, false},
    {"GroupBox1", {8, 184, 105, 257}, "   Device type   ", 11, false, false},
    {"Panel2", {128, 184, 545, 52}, "", 0, false, false},
    {"GroupBox3", {128, 248, 265, 433}, "   Read Parameters   ", 11, true, true},
    {"GroupBox4", {408, 248, 265, 433}, "   Set Parameters   ", 11, true, true},
    {"Panel3", {8, 376, 665, 289}, "", 0, true, true},
    {"Panel1", {8, 456, 105, 73}, "", 0, false, false},
    {"Edit11", {8, 544, 121, 21}, "Edit11", 0, true, true},
    {"Button52", {8, 568, 75, 25}, "Button52", 0, true, true},
    {"Button51", {544, 720, 129, 25}, "View message   >>", 13, true, false},
    {"Label32", {8, 16, 41, 13}, "Address:", 11, true, false},
    {"ComboBox3", {8, 38, 41, 21}, "00", 11, true, false},
    {"Button6", {49, 30, 49, 17}, "read", 13, true, false},
    {"Button7", {49, 48, 49, 17}, "set", 13, true, false},
    {"RadioButton1", {8, 80, 89, 17}, "E_Incr", 11, true, false},
    {"RadioButton2", {8, 104, 89, 17}, "E_1Vpp", 11, true, false},
    {"RadioButton3", {8, 128, 89, 17}, "E_SSI", 11, true, false},
    {"RadioButton4", {8, 152, 89, 17}, "M_Sens", 11, true, false},
    {"RadioButton5", {8, 176, 89, 17}, "M_Incr", 11, true, false},
    {"RadioButton6", {8, 200, 89, 17}, "M_1Vpp", 11, true, false},
    {"RadioButton7", {8, 224, 89, 17}, "M_SSI", 11, true, false},
    {"Label172", {8, 8, 84, 16}, "Display mode", 13, true, false},
    {"RadioButton8", {8, 32, 89, 17}, "absolute", 11, true, false},
    {"RadioButton9", {8, 48, 89, 17}, "relative", 11, true, false},
    {"Label3", {24, 12, 113, 24}, "Position [mm]", 19, true, false},
    {"Edit1", {168, 9, 177, 32}, "Position", 19, true, false},
    {"Button8", {376, 1, 75, 25}, "read", 13, true, false},
    {"Button9", {376, 26, 75, 25}, "reset", 13, true, false},
    {"Label70", {464, 8, 62, 13}, "graph of pos.", 11, true, false},
    {"Button54", {464, 26, 75, 25}, "open", 13, true, false},
    {"Label22", {16, 20, 53, 13}, "Cyclic time:", 11, true, false},
    {"Edit2", {88, 16, 41, 21}, "100", 11, true, false},
    {"Label23", {136, 20, 13, 13}, "ms", 11, true, false},
    {"Button4", {8, 40, 75, 25}, "Start", 13, true, false},
    {"Button5", {94, 40, 75, 25}, "Stop", 13, true, false},
    {"ProgressBar1", {8, 65, 161, 9}, nullptr, 0, true, false},
    {"Button55", {16, 9, 105, 25}, "SAVE data", 13, true, false},
    {"Button56", {16, 33, 105, 25}, "clear", 13, true, false},
    {"Memo2", {16, 56, 105, 225}, nullptr, 0, true, false},
    {"PerformanceGraph1", {146, 8, 505, 273}, nullptr, 0, true, false},
};

// Each row editor as designed: its start text and either its list or its typing limit.
struct DesignedEditor
{
    const char *name;
    const char *startText;
    QStringList items;
    int maxLength;
};

const DesignedEditor designedEditors[] = {
    {"ComboBox7", "13-25", {"13-25", "25-32"}, 0},
    {"Edit3", "4096", {}, 9},
    {"Edit9", "4096", {}, 9},
    {"Edit4", "4096", {}, 9},
    {"ComboBox8", "Tree", {"Shift", "Tree"}, 0},
    {"Edit10", "524288", {}, 9},
    {"ComboBox10", "10", {"10", "20", "25", "32", "40", "50"}, 0},
    {"ComboBox11",
     "0.001",
     {"0.001", "0.002", "0.005", "0.01", "0.02", "0.025", "0.04", "0.05", "0.1", "0.25", "0.5",
      "1"},
     0},
    {"ComboBox9", "Gray", {"Gray", "Bin"}, 0},
    {"ComboBox12", "OFF", {"OFF", "ON"}, 0},
    {"ComboBox4", "Dec", {"Dec", "Inch", "Ifrct"}, 0},
    {"ComboBox13", "OFF", {"OFF", "ON"}, 0},
    {"ComboBox5", "Up", {"Up", "Down"}, 0},
    {"ComboBox6", "0", {"0", "1", "2", "3", ""}, 0},
    {"Edit5", "0", {}, 9},
    {"Edit6", "0", {}, 8},
    {"Edit7", "0", {}, 8},
    {"Edit8", "0", {}, 8},
    {"ComboBox14", "OFF", {"OFF", "ON"}, 0},
};

using MainWindowTest = FakeFormTest;

TEST_F(MainWindowTest, StartsWithTheDesignedControls)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Norvex Electronic") + QString(29, ' ') +
                                       "Serial communication" + QString(4, ' ') + "PC" +
                                       QString(3, ' ') + "PX550 ");
    EXPECT_EQ(form->size(), QSize(681, 745));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(61, 57, 53));
    EXPECT_EQ(form->Memo1->palette().color(QPalette::Base), QColor(0x6B, 0x6B, 0x6B));

    for (const DesignedControl &design : designedControls) {
        SCOPED_TRACE(design.name);
        auto *control = form->findChild<QWidget *>(QString::fromLatin1(design.name));
        ASSERT_NE(control, nullptr);
        if (qobject_cast<QLabel *>(control)) {
            // Captions may widen a label to the right; its place and height stay.
            EXPECT_EQ(control->pos(), design.geometry.topLeft());
            EXPECT_EQ(control->height(), design.geometry.height());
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

    EXPECT_EQ(ItemsOf(form->ComboBox2),
              QStringList({"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                           "115600", "230400", "460800", "921600"}));
    const QStringList addresses = ItemsOf(form->ComboBox3);
    ASSERT_EQ(addresses.size(), 32);
    EXPECT_EQ(addresses.front(), "00");
    EXPECT_EQ(addresses.back(), "31");
    EXPECT_TRUE(form->RadioButton8->isChecked());
    for (QRadioButton *radio : form->deviceTypeControls.radioOfType)
        EXPECT_FALSE(radio->isChecked()) << radio->objectName().toStdString();
    EXPECT_EQ(form->RadioButton5->toolTip(),
              "Linear incremental sensors with Push-Pull or Line Driver output ");
    EXPECT_EQ(form->Edit2->toolTip(), "from 100 to 10000 ms");
    EXPECT_EQ(form->Timer1->interval(), 1);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->Form3->isHidden());
}

TEST_F(MainWindowTest, ParameterRowsStartInTheirDesignState)
{
    int controls = 0;
    for (const ParameterRow &row : form->parameterPanel.rows) {
        SCOPED_TRACE(row.design->caption.toStdString());
        for (QWidget *control : row.Controls())
            controls += control != nullptr;
        EXPECT_EQ(row.captionLabel->text(), row.design->caption);
        EXPECT_EQ(row.valueLabel->text(), "_ _ _");
        EXPECT_TRUE(row.captionLabel->isHidden());
        EXPECT_TRUE(row.valueLabel->isHidden());
        EXPECT_FALSE(row.readButton->isHidden());
        EXPECT_EQ(row.readButton->text(), "read");
        if (row.setButton) {
            EXPECT_TRUE(row.setLabel->isHidden());
            EXPECT_TRUE(row.editor->isHidden());
            EXPECT_TRUE(row.statusShape->isHidden());
            EXPECT_FALSE(row.setButton->isHidden());
            EXPECT_EQ(row.setButton->text(), "set");
            EXPECT_EQ(row.statusShape->brushColor(), QColor(Qt::white));
        }
    }
    EXPECT_EQ(controls, 139);
    EXPECT_EQ(form->Label43->text(), "Dist_r *");
    EXPECT_EQ(form->Label47->text(), "Limit_P *");
    EXPECT_EQ(form->Label55->text(), "Res");
    EXPECT_EQ(form->Label57->text(), "* set value in decimal measure unit ");
    EXPECT_EQ(form->Button27->text(), "Read all parameters");
    EXPECT_EQ(form->Button44->text(), "Set all parameters");
    EXPECT_EQ(form->Label12->toolTip(), "Limit swith -");

    for (const DesignedEditor &design : designedEditors) {
        SCOPED_TRACE(design.name);
        auto *editor = form->findChild<QWidget *>(QString::fromLatin1(design.name));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->size(), QSize(97, 21));
        EXPECT_EQ(TextOf(editor), QString::fromLatin1(design.startText));
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            EXPECT_EQ(ItemsOf(list), design.items);
            EXPECT_TRUE(list->isEditable());
            EXPECT_EQ(list->completer(), nullptr);
        } else {
            EXPECT_EQ(static_cast<QLineEdit *>(editor)->maxLength(), design.maxLength);
        }
    }
}

TEST_F(MainWindowTest, EditorsKeepTypedTextAsTyped)
{
    // An item typed in another case stays as typed, and Enter adds no item.
    form->ComboBox5->setFocus();
    form->ComboBox5->lineEdit()->clear();
    QTest::keyClicks(form->ComboBox5->lineEdit(), "down");
    QTest::keyClick(form->ComboBox5->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->ComboBox5->currentText(), "down");
    EXPECT_EQ(form->ComboBox5->count(), 2);

    // The address box takes two typed characters, yet shows the program's "- -" whole.
    form->GroupBox1->setEnabled(true); // as after START
    QLineEdit *address = form->ComboBox3->lineEdit();
    address->clear();
    QTest::keyClicks(address, "123");
    EXPECT_EQ(form->ComboBox3->currentText(), "12");
    form->ComboBox3->setEditText(QStringLiteral("- -"));
    EXPECT_EQ(form->ComboBox3->currentText(), "- -");
}

TEST_F(MainWindowTest, PortListComesFromTheSystemSortedWithFallbackNames)
{
    form.reset();
    link.driver.ports = {"COM2", "/dev/ttyUSB1", "COM10"};
    form = std::make_unique<TForm1>(&link.driver);
    EXPECT_EQ(ItemsOf(form->ComboBox1), QStringList({"/dev/ttyUSB1", "COM10", "COM2"}));
    EXPECT_EQ(form->ComboBox1->currentText(), "/dev/ttyUSB1");

    form.reset();
    link.driver.ports.clear();
    form = std::make_unique<TForm1>(&link.driver);
#ifdef Q_OS_WIN
    EXPECT_EQ(ItemsOf(form->ComboBox1), QStringList({"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(form->ComboBox1->currentText(), "COM1");
#else
    EXPECT_EQ(ItemsOf(form->ComboBox1),
              QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"}));
    EXPECT_EQ(form->ComboBox1->currentText(), "/dev/ttyS0");
#endif

    // --port: a new path goes first and is selected; a listed one is only selected.
    form->PresetPort(QStringLiteral("/tmp/px550-sim"));
    EXPECT_EQ(form->ComboBox1->currentText(), "/tmp/px550-sim");
    EXPECT_EQ(form->ComboBox1->itemText(0), "/tmp/px550-sim");
    form->PresetPort(ItemsOf(form->ComboBox1).back());
    EXPECT_EQ(form->ComboBox1->count(), 5);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 4);
}

TEST_F(MainWindowTest, MemoShowsTheStatusLogLineForLine)
{
    // As at program start: the window's own log begins with three empty lines, then the notice.
    const QStringList startLines = {"", "", "", "               SERIAL PORT NOT ACTIVE !!!"};
    EXPECT_EQ(MemoLines(form->Memo1), startLines);

    // A log that starts again with an empty line keeps it on screen.
    StatusLog().Clear();
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    StatusLog().Append("");
    StatusLog().Append("Serial port active");
    StatusLog().Append("Reading PPR\t...   OK");
    EXPECT_EQ(MemoLines(form->Memo1),
              QStringList({"", "Serial port active", "Reading PPR\t...   OK"}));
}

// The window runs a radio's handler when it becomes checked, not on every click: clicking the
// checked radio again sends nothing.
using DeviceTypeWindowTest = FakeFormTest;

TEST_F(DeviceTypeWindowTest, ClickingTheCheckedRadioSendsNothing)
{
    Start();
    link.driver.respond = EchoResponder();
    form->RadioButton1->click();
    ASSERT_TRUE(form->RadioButton1->isChecked());
    const std::size_t sent = link.driver.writtenFrames.size();
    form->RadioButton1->click();
    EXPECT_EQ(link.driver.writtenFrames.size(), sent);
    EXPECT_TRUE(form->RadioButton1->isChecked());
}

} // namespace
