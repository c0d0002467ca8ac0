// The controls of the main window as designed: positions, sizes, captions, fonts, colours and
// start states. Handlers are in Unit1.cpp.
#include "app/Unit1.h"

#include "app/Unit3.h"

#include "panels/performance_graph.h"

#include "app/artwork.h"
#include "app/typed_length_validator.h"
#include "link/text_log.h"
#include "panels/design_controls.h"
#include "panels/design_style.h"
#include "panels/parameter_row_widgets.h"
#include "panels/status_shape.h"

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
#include <stdexcept>

namespace {

// Both ends are included, and the width is a minimum: NumberedTexts(0, 31, 2) gives 32 texts from
// "00" to "31", while a number with more digits than `width` is kept whole. If `first` is above
// `last`, the list is empty.
QStringList NumberedTexts(int first, int last, int width)
{
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts << QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return texts;
}

} // namespace

// Builds the widgets and Timer1 but connects no signals. ConnectPositionHandlers uses these
// pointers as senders, so it can only run after this method.
void TForm1::CreateControls()
{
    CreateConnectionControls();
    CreateDeviceTypeGroup();
    CreatePositionControls();
    CreateParameterGroups();
    CreateGraphPanel();

    Panel1 = MakePanel(this, "Panel1", {8, 456, 105, 73}, DesignColors::FormBackground,
                       Bevel::LoweredInner);
    Label172 = MakeLabel(Panel1, "Label172", {8, 8, 84, 16}, QStringLiteral("Display mode"), 13);
    RadioButton8 =
        MakeRadioButton(Panel1, "RadioButton8", {8, 32, 89, 17}, QStringLiteral("absolute"));
    RadioButton9 =
        MakeRadioButton(Panel1, "RadioButton9", {8, 48, 89, 17}, QStringLiteral("relative"));
    // At this moment the toggled handlers from ConnectPositionHandlers are not connected yet, so
    // checking the start mode sends nothing. Once they are, the same call runs RadioButton8Click,
    // which sends a display mode command to the unit.
    RadioButton8->setChecked(true);
    // Starts disabled. SetAcquisitionLocks later switches this panel together with GroupBox1,
    // GroupBox3, GroupBox4 and Panel2.
    Panel1->setEnabled(false);

    // Edit11 and Button52 stay hidden but keep their places. They end at y 565 and y 593, and
    // CreateFieldJobControls puts the profile button right below them at y 600.
    Edit11 = MakeEdit(this, "Edit11", {8, 544, 121, 21}, QStringLiteral("Edit11"));
    Edit11->hide();
    Button52 = new QPushButton(QStringLiteral("Button52"), this);
    Button52->setObjectName(QStringLiteral("Button52"));
    Button52->setGeometry(8, 568, 75, 25);
    Button52->hide();
    Button51 = MakeButton(this, "Button51", {544, 720, 129, 25}, MonitorHiddenCaption);

    // Created stopped, and it must stay so until a stream runs: ProfileClick takes an active
    // Timer1 as a running stream and refuses to open its dialog.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Not the interval used for reading. Button4Click sets a tenth of the cycle time before it
    // starts the timer, for example 10 ms for a cycle of 100 ms.
    Timer1->setInterval(1);
}

void TForm1::CreateConnectionControls()
{
    // The banner is created before Label58 because later siblings are stacked on top. In the
    // reverse order the picture would cover the label.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 681, 49);
    Image1->setScaledContents(true);
    // Needs the geometry set above: the pixmap is requested for the label's current size, which is
    // 681 by 49 only after setGeometry.
    Image1->setPixmap(BannerPixmap(Image1->size()));
    Label58 = MakeLabel(this, "Label58", {600, 26, 71, 16}, QStringLiteral("service tool"));
    Label58->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label58->setAttribute(Qt::WA_TranslucentBackground);
    // Works on a copy of the label's palette, so only the text colour changes and the other colour
    // roles stay as they were. The copy has no effect until setPalette.
    QPalette bannerText = Label58->palette();
    bannerText.setColor(QPalette::WindowText, QColor(190, 206, 226));
    Label58->setPalette(bannerText);

    Label1 = MakeLabel(this, "Label1", {8, 58, 113, 24}, QStringLiteral("Serial port:"), 19);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ComboBox1 = MakeComboBox(this, "ComboBox1", {128, 56, 89, 32}, {"COM1", "COM2", "COM3", "COM4"},
                             QStringLiteral("COM1"), 19);
    Label2 = MakeLabel(this, "Label2", {8, 88, 113, 16}, QStringLiteral("Baud rate:"), 13);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->hide();
    ComboBox2 = MakeComboBox(this, "ComboBox2", {128, 86, 89, 21},
                             {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400",
                              "57600", "115600", "230400", "460800", "921600"},
                             QStringLiteral("9600"));
    // Hidden and disabled, so the operator cannot pick another rate here and the box keeps showing
    // 9600.
    ComboBox2->hide();
    ComboBox2->setEnabled(false);

    Button2 = MakeButton(this, "Button2", {8, 112, 209, 25},
                         QStringLiteral("START Serial Communication"));
    Button3 = MakeButton(this, "Button3", {8, 144, 209, 25},
                         QStringLiteral("CLOSE Serial Communication"));
    Memo1 = MakeMemo(this, "Memo1", {232, 56, 249, 113}, MemoLook::WhiteOnGrey);
    Memo1->setFont(SansFont(11));
    // The operator can select and copy this text but not edit it; the program can still append to
    // it.
    Memo1->setReadOnly(true);
    Button1 = MakeButton(this, "Button1", {496, 56, 179, 25}, QStringLiteral("EXIT"));

    GroupBox2 = MakeGroupBox(this, "GroupBox2", {496, 88, 177, 81},
                             QStringLiteral("   Reading position   "));
    Label22 = MakeLabel(GroupBox2, "Label22", {16, 20, 53, 13}, QStringLiteral("Cyclic time:"));
    Edit2 = MakeEdit(GroupBox2, "Edit2", {88, 16, 41, 21}, QStringLiteral("100"), 11, 5);
    // The hint does not enforce the range. The text is looked at when Start is clicked:
    // Button4Click passes its leading number to ChooseCycleTime and writes a corrected value back
    // into this field.
    Edit2->setToolTip(QStringLiteral("from 100 to 10000 ms"));
    Label23 = MakeLabel(GroupBox2, "Label23", {136, 20, 13, 13}, QStringLiteral("ms"));
    Button4 = MakeButton(GroupBox2, "Button4", {8, 40, 75, 25}, QStringLiteral("Start"));
    Button5 = MakeButton(GroupBox2, "Button5", {94, 40, 75, 25}, QStringLiteral("Stop"));
    ProgressBar1 = new QProgressBar(GroupBox2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 65, 161, 9);
    // Timer1Timer adds one per tick and returns to the minimum after 100, so a full sweep takes
    // 101 ticks: about one second at a cycle of 100 ms, where a tick is 10 ms.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // Starts disabled like the other groups, but SetAcquisitionLocks leaves this one out. Stop
    // sits in it and has to stay usable while the unit streams.
    GroupBox2->setEnabled(false);
}

void TForm1::CreateDeviceTypeGroup()
{
    GroupBox1 =
        MakeGroupBox(this, "GroupBox1", {8, 184, 105, 257}, QStringLiteral("   Device type   "));
    Label32 = MakeLabel(GroupBox1, "Label32", {8, 16, 41, 13}, QStringLiteral("Address:"));
    // The entries have the same two-digit form that UseFoundUnit writes into the box, so address 7
    // reads "07" whether it was picked from the list or found on the line.
    ComboBox3 = MakeComboBox(GroupBox1, "ComboBox3", {8, 38, 41, 21}, NumberedTexts(0, 31, 2),
                             QStringLiteral("00"));
    // Two typed characters at most; the program may still show "- -" after a failed read.
    ComboBox3->setValidator(new TypedLengthValidator(2, ComboBox3));
    Button6 = MakeButton(GroupBox1, "Button6", {49, 30, 49, 17}, QStringLiteral("read"));
    Button7 = MakeButton(GroupBox1, "Button7", {49, 48, 49, 17}, QStringLiteral("set"));

    // One row per radio button. The pointer to member says which TForm1 field receives the new
    // button, so the loop below can fill seven separate fields.
    struct RadioDesign
    {
        QRadioButton *TForm1::*member;
        const char *name;
        const char *caption;
        const char *hint;
        int top;
    };
    // Screen order: the encoders first. Each caption is its type's mnemonic.
    static const RadioDesign radios[] = {
        {&TForm1::RadioButton1, "RadioButton1", "E_Incr",
         "Incremental rotary encoders with Push-Pull or Line Driver circuit", 80},
        {&TForm1::RadioButton2, "RadioButton2", "E_1Vpp",
         "Incremental rotary encoders with 1 Vpp sin/cos output circuit", 104},
        {&TForm1::RadioButton3, "RadioButton3", "E_SSI",
         "Absolute rotary encoders with SSI interface", 128},
        {&TForm1::RadioButton4, "RadioButton4", "M_Sens",
         "Magnetic sensors VTx series with Mini-DIN connector", 152},
        {&TForm1::RadioButton5, "RadioButton5", "M_Incr",
         "Linear incremental sensors with Push-Pull or Line Driver output ", 176},
        {&TForm1::RadioButton6, "RadioButton6", "M_1Vpp",
         "Linear incremental sensors with 1 Vpp sin/cos output circuit", 200},
        {&TForm1::RadioButton7, "RadioButton7", "M_SSI",
         "Absolute linear sensors with SSI interface", 224},
    };
    // The rows are 24 pixels apart and the last one ends at 224 + 17 = 241 in a group 257 high. An
    // eighth row at 248 would run past the bottom edge, so adding a type means resizing the group.
    for (const RadioDesign &radio : radios)
        this->*radio.member =
            MakeRadioButton(GroupBox1, radio.name, {8, radio.top, 89, 17},
                            QString::fromLatin1(radio.caption), QString::fromLatin1(radio.hint));
    GroupBox1->setEnabled(false);
}

void TForm1::CreatePositionControls()
{
    // Shared by the label and the field so that they cannot drift apart: the label starts at 24
    // and becomes 168 - 4 - 24 = 140 wide, which leaves a gap of 4 pixels before Edit1.
    constexpr int Edit1Left = 168;
    Panel2 = MakePanel(this, "Panel2", {128, 184, 545, 52}, DesignColors::DisplayGrey, Bevel::None);
    Label3 = MakeLabel(Panel2, "Label3", {24, 12, 113, 24}, QStringLiteral("Position [mm]"), 19);
    // The Unit row rewrites the caption ("Position [ifrct]" is the longest): give it the room
    // up to the position field.
    Label3->resize(Edit1Left - 4 - Label3->x(), Label3->height());
    // The start text is only a filler; DisplayPosition replaces it with the first position it
    // shows.
    Edit1 = MakeEdit(Panel2, "Edit1", {Edit1Left, 9, 177, 32}, QStringLiteral("Position"), 19);
    Button8 = MakeButton(Panel2, "Button8", {376, 1, 75, 25}, QStringLiteral("read"));
    Button9 = MakeButton(Panel2, "Button9", {376, 26, 75, 25}, QStringLiteral("reset"));
    Label70 = MakeLabel(Panel2, "Label70", {464, 8, 62, 13}, QStringLiteral("graph of pos."));
    Button54 = MakeButton(Panel2, "Button54", {464, 26, 75, 25}, QStringLiteral("open"));
    Panel2->setEnabled(false);
}

void TForm1::CreateParameterGroups()
{
    GroupBox3 = MakeGroupBox(this, "GroupBox3", {128, 248, 265, 433},
                             QStringLiteral("   Read Parameters   "));
    GroupBox4 = MakeGroupBox(this, "GroupBox4", {408, 248, 265, 433},
                             QStringLiteral("   Set Parameters   "));
    // Must come before BindRowMembers, which looks the row controls up by name among this window's
    // descendants and throws if one is missing.
    parameterPanel = BuildParameterPanel(GroupBox3, GroupBox4);
    BindRowMembers();
    GroupBox3->hide();
    GroupBox4->hide();
}

void TForm1::CreateGraphPanel()
{
    Panel3 = MakePanel(this, "Panel3", {8, 376, 665, 289}, DesignColors::DisplayGrey, Bevel::None);
    Button55 = MakeButton(Panel3, "Button55", {16, 9, 105, 25}, QStringLiteral("SAVE data"));
    Button56 = MakeButton(Panel3, "Button56", {16, 33, 105, 25}, QStringLiteral("clear"));
    // More than a display: DisplayPosition appends each logged position here, and the resulting
    // textChanged signal runs Memo2Change, through which the graph takes its sample.
    Memo2 = MakeMemo(Panel3, "Memo2", {16, 56, 105, 225}, MemoLook::Plain);
    PerformanceGraph1 = CreatePerformanceGraph(Panel3);
    // Starts hidden because it shares its area with other controls: from y 376 down it lies across
    // both parameter groups and the lower end of the device type group.
    Panel3->hide();
}

// The graph belongs to `parent`, which deletes it; the returned pointer is for use only. Its
// bottom edge, 8 + 273 = 281, lines up with that of Memo2, 56 + 225.
PerformanceGraph *TForm1::CreatePerformanceGraph(QWidget *parent)
{
    auto *graph = new PerformanceGraph(parent);
    graph->setObjectName(QStringLiteral("PerformanceGraph1"));
    graph->setGeometry(146, 8, 505, 273);
    graph->BackColor = Qt::white;
    graph->StepSize = 2;
    graph->SetScale(100);
    graph->Gradient = 100;
    graph->PenWidth = 100;
    return graph;
}

// Searches all descendants of the window for an object with this name and the member's own type. A
// control with the right name but another type therefore counts as missing too. If two controls
// share the name, one of them is bound without an error.
template<typename Control> void TForm1::Bind(Control *&member, const char *name)
{
    member = findChild<Control *>(QString::fromLatin1(name));
    if (!member)
        throw std::logic_error(std::string("no control named ") + name);
}

// The macro makes the member and the looked-up name from one token, so the two cannot differ. The
// order of the lines is free, since each lookup stands alone, but the first failure throws and
// leaves the members after it unbound. A new row member needs its own entry here.
void TForm1::BindRowMembers()
{
// The row controls exist by the row table; each member finds its control by its own name,
// so a name missing from the table stops the program at start.
#define PX550_BIND(control) Bind(control, #control)
    // clang-format off
    PX550_BIND(Label4); PX550_BIND(Label21); PX550_BIND(Button10);
    // The entries mostly come in pairs of lines: two labels and a button, then a label, an input
    // control, a button and a shape.
    PX550_BIND(Label14); PX550_BIND(Label34); PX550_BIND(Button20);
    // The input control is a combo box here but a line edit in other rows, such as Edit3. The type
    // searched for comes from the member's declaration, so a row that changes from one to the
    // other needs its member redeclared as well.
    PX550_BIND(Label50); PX550_BIND(ComboBox7); PX550_BIND(Button37); PX550_BIND(Shape10);
    PX550_BIND(Label6); PX550_BIND(Label25); PX550_BIND(Button12);
    PX550_BIND(Label42); PX550_BIND(Edit3); PX550_BIND(Button29); PX550_BIND(Shape2);
    PX550_BIND(Label15); PX550_BIND(Label35); PX550_BIND(Button21);
    PX550_BIND(Label51); PX550_BIND(Edit9); PX550_BIND(Button38); PX550_BIND(Shape11);
    PX550_BIND(Label7); PX550_BIND(Label26); PX550_BIND(Button13);
    PX550_BIND(Label43); PX550_BIND(Edit4); PX550_BIND(Button30); PX550_BIND(Shape3);
    PX550_BIND(Label16); PX550_BIND(Label36); PX550_BIND(Button22);
    PX550_BIND(Label52); PX550_BIND(ComboBox8); PX550_BIND(Button39); PX550_BIND(Shape12);
    PX550_BIND(Label20); PX550_BIND(Label40); PX550_BIND(Button26);
    PX550_BIND(Label56); PX550_BIND(Edit10); PX550_BIND(Button43); PX550_BIND(Shape16);
    PX550_BIND(Label18); PX550_BIND(Label38); PX550_BIND(Button24);
    PX550_BIND(Label54); PX550_BIND(ComboBox10); PX550_BIND(Button41); PX550_BIND(Shape14);
    PX550_BIND(Label19); PX550_BIND(Label39); PX550_BIND(Button25);
    PX550_BIND(Label55); PX550_BIND(ComboBox11); PX550_BIND(Button42); PX550_BIND(Shape15);
    PX550_BIND(Label17); PX550_BIND(Label37); PX550_BIND(Button23);
    PX550_BIND(Label53); PX550_BIND(ComboBox9); PX550_BIND(Button40); PX550_BIND(Shape13);
    PX550_BIND(Label59); PX550_BIND(Label60); PX550_BIND(Button45);
    PX550_BIND(Label61); PX550_BIND(ComboBox12); PX550_BIND(Button46); PX550_BIND(Shape17);
    PX550_BIND(Label5); PX550_BIND(Label24); PX550_BIND(Button11);
    PX550_BIND(Label41); PX550_BIND(ComboBox4); PX550_BIND(Button28); PX550_BIND(Shape1);
    PX550_BIND(Label62); PX550_BIND(Label63); PX550_BIND(Button47);
    PX550_BIND(Label64); PX550_BIND(ComboBox13); PX550_BIND(Button48); PX550_BIND(Shape18);
    PX550_BIND(Label8); PX550_BIND(Label27); PX550_BIND(Button14);
    PX550_BIND(Label44); PX550_BIND(ComboBox5); PX550_BIND(Button31); PX550_BIND(Shape4);
    PX550_BIND(Label9); PX550_BIND(Label28); PX550_BIND(Button15);
    PX550_BIND(Label45); PX550_BIND(ComboBox6); PX550_BIND(Button32); PX550_BIND(Shape5);
    PX550_BIND(Label10); PX550_BIND(Label29); PX550_BIND(Button16);
    PX550_BIND(Label46); PX550_BIND(Edit5); PX550_BIND(Button33); PX550_BIND(Shape6);
    PX550_BIND(Label11); PX550_BIND(Label30); PX550_BIND(Button17);
    PX550_BIND(Label47); PX550_BIND(Edit6); PX550_BIND(Button34); PX550_BIND(Shape7);
    PX550_BIND(Label12); PX550_BIND(Label31); PX550_BIND(Button18);
    PX550_BIND(Label48); PX550_BIND(Edit7); PX550_BIND(Button35); PX550_BIND(Shape8);
    PX550_BIND(Label13); PX550_BIND(Label33); PX550_BIND(Button19);
    PX550_BIND(Label49); PX550_BIND(Edit8); PX550_BIND(Button36); PX550_BIND(Shape9);
    PX550_BIND(Label65); PX550_BIND(Label66); PX550_BIND(Button49);
    PX550_BIND(Label67); PX550_BIND(ComboBox14); PX550_BIND(Button50); PX550_BIND(Shape19);
    // This row has no second line: no input control and no shape are bound for it.
    PX550_BIND(Label68); PX550_BIND(Label69); PX550_BIND(Button53);
    // These three stand outside the row pattern but are looked up in the same way, so they too
    // must exist by now.
    PX550_BIND(Button27); PX550_BIND(Button44); PX550_BIND(Label57);
    // clang-format on
#undef PX550_BIND
}
