// The "read" and "set" buttons of the parameter rows and of the address, and read-all and
// set-all: TForm1's handlers. The rules live in params/row_rules.cpp; a handler reads its
// editor and the address box, runs the row's rule and shows the answer.
#include "app/Unit1.h"

#include "panels/status_shape.h"
#include "params/row_rules.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each row's two handlers.
struct RowHandlers
{
    // Must equal the entry's own index in Handlers, because HandlersOf reaches an entry by
    // position and never compares this field.
    ParameterRowId row;
    void (TForm1::*read)();
    void (TForm1::*set)(); // nullptr: read-only row
};

using P = ParameterRowId;
// clang-format off
constexpr RowHandlers Handlers[] = {
    {P::DType,    &TForm1::Button10Click,  nullptr},
    {P::Format,   &TForm1::Button20Click,  &TForm1::Button37Click},
    {P::PPr,      &TForm1::Button12Click,  &TForm1::Button29Click},
    {P::NTurns,   &TForm1::Button21Click,  &TForm1::Button38Click},
    {P::DistR,    &TForm1::Button13Click,  &TForm1::Button30Click},
    {P::Prtcl,    &TForm1::Button22_Click, &TForm1::Button39Click},
    {P::Steps,    &TForm1::Button26_Click, &TForm1::Button43Click},
    {P::Pitch,    &TForm1::Button24_Click, &TForm1::Button41Click},
    {P::Res,      &TForm1::Button25_Click, &TForm1::Button42Click},
    {P::Code,     &TForm1::Button23_Click, &TForm1::Button40Click},
    {P::Mod360,   &TForm1::Button45_Click, &TForm1::Button46Click},
    {P::Unit,     &TForm1::Button11_Click, &TForm1::Button28Click},
    {P::Enable0,  &TForm1::Button47_Click, &TForm1::Button48Click},
    {P::Dir,      &TForm1::Button14_Click, &TForm1::Button31Click},
    {P::Decimals, &TForm1::Button15_Click, &TForm1::Button32Click},
    {P::Preset,   &TForm1::Button16_Click, &TForm1::Button33Click},
    {P::LimitP,   &TForm1::Button17_Click, &TForm1::Button34Click},
    {P::LimitN,   &TForm1::Button18_Click, &TForm1::Button35Click},
    {P::Offset,   &TForm1::Button19_Click, &TForm1::Button36Click},
    {P::EnableIn, &TForm1::Button49_Click, &TForm1::Button50Click},
    {P::SwVers,   &TForm1::Button53_Click, nullptr},
};
// clang-format on

constexpr bool HandlersFollowRowOrder()
{
    // Evaluated by the compiler, not at run time. Each entry's enumerator must have the value of
    // its position: PPr stands third, so it must be 2. Swapping two lines of the table makes this
    // return false and stops the build.
    for (int i = 0; i < ParameterRowIdCount; ++i)
        if (static_cast<int>(Handlers[i].row) != i)
            return false;
    return true;
}
// The size is tested first, so a table that is too short fails there and the loop never indexes
// past its end. A surplus entry fails the same test, which the loop alone would not notice.
static_assert(std::size(Handlers) == ParameterRowIdCount && HandlersFollowRowOrder(),
              "the handlers keep the fixed row order");

// A plain array lookup with no range check: the row must be one of the ParameterRowIdCount real
// ids. The assertion above is what makes the position the right key.
const RowHandlers &HandlersOf(ParameterRowId row)
{
    return Handlers[static_cast<int>(row)];
}

// Hands back a reference into the form's panel, so what Show does through it changes the widgets
// on screen.
ParameterRow &Controls(TForm1 &form, ParameterRowId row)
{
    return form.parameterPanel.Row(row);
}

// Applies only the parts the result carries. A part that is absent leaves its control as it was,
// so the label can keep an earlier value while the shape changes, or the other way round.
void Show(TForm1 &form, ParameterRowId row, const RowResult &result)
{
    ParameterRow &controls = Controls(form, row);
    if (result.valueLabel)
        controls.valueLabel->setText(*result.valueLabel);
    // Two separate reasons to leave the shape alone: the rule reports Unchanged, or the row has no
    // shape at all. Past this test Lime becomes green and every other colour red, so a new
    // ShapeColor value would show as red until it gets its own case.
    if (result.shape != ShapeColor::Unchanged && controls.statusShape)
        controls.statusShape->setBrushColor(result.shape == ShapeColor::Lime ? QColor(Qt::green)
                                                                             : QColor(Qt::red));
    // Label3 belongs to the form and not to the row, so every row whose result has a caption
    // writes to the same label and the last one stays.
    if (result.positionCaption)
        form.Label3->setText(*result.positionCaption);
}

// The editor is held under a common base type, and the casts find out which widget it is. A null
// editor, or one of another kind, falls through both casts and gives an empty string.
QString EditorText(const ParameterRow &controls)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(controls.editor))
        return edit->text();
    // For an editable list this is the text in its edit field, which need not be one of the items.
    if (const auto *list = qobject_cast<const QComboBox *>(controls.editor))
        return list->currentText();
    return {};
}

// The Format list's selected item: the item whose text the editor shows exactly, so a text
// typed over the selection counts as no selection.
int SelectedItem(const ParameterRow &controls)
{
    const auto *list = qobject_cast<const QComboBox *>(controls.editor);
    // Minus one is also what findText gives for no match, so callers have a single value for
    // "nothing selected".
    if (!list)
        return -1;
    // The search goes by text instead of taking currentIndex, which can stay on the old item while
    // the operator types. With items "A" and "B", a typed "b" gives -1 because case counts; of two
    // equal items the first one's index is returned.
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ReadRowClicked(TForm1 &form, ParameterRowId row)
{
    // The address is asked for on each click, so a change in the address box counts from the next
    // press on.
    Show(form, row, ReadRow(form.Connection.Parameters, form.FrameAddress(), row));
}

void SetRowClicked(TForm1 &form, ParameterRowId row)
{
    const ParameterRow &controls = Controls(form, row);
    // Only Format hands its rule an item index; the other rows pass -1 and are judged by their
    // text alone.
    const int selected = row == ParameterRowId::Format ? SelectedItem(controls) : -1;
    Show(form, row,
         SetRow(form.Connection.Parameters, form.FrameAddress(), row, EditorText(controls),
                selected));
}

} // namespace

// Call it once, after the buttons exist: a second call would add a second connection to each
// button, and one click would then run its handler twice.
void TForm1::ConnectParameterRowHandlers()
{
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    for (const RowHandlers &handlers : Handlers) {
        const ParameterRow &controls = parameterPanel.Row(handlers.row);
        connect(controls.readButton, &QPushButton::clicked, this, handlers.read);
        // DType and SwVers have no set handler, so their setButton is not touched here.
        if (handlers.set)
            connect(controls.setButton, &QPushButton::clicked, this, handlers.set);
    }
    connect(Button27, &QPushButton::clicked, this, &TForm1::Button27Click);
    connect(Button44, &QPushButton::clicked, this, &TForm1::Button44Click);
}

// Address "read": the address first, then the device type from the address as it now stands.
void TForm1::Button6Click()
{
    ComboBox3->setEditText(ReadAddress(Connection.Parameters, FrameAddress()));
    SelectDeviceTypeFromReport(deviceTypeControls, Connection.Parameters, FrameAddress());
}

// Address "set".
void TForm1::Button7Click()
{
    // The rule gets the box's text as typed, not FrameAddress(). When it returns nothing, the box
    // keeps what the operator entered.
    if (const auto text = SetAddress(Connection.Parameters, ComboBox3->currentText()))
        ComboBox3->setEditText(*text);
}

// Read-all and set-all press the buttons of the shown rows, each handler running to its end
// before the next button is looked at. A button is shown exactly when its row is, whatever
// its group; results are not looked at.
void TForm1::Button27Click()
{
    // isHidden() is true only for a button hidden itself, whereas isVisible() would also be false
    // when a parent is not on screen, and those rows would be left out.
    for (ParameterRowId row : ReadAllOrder)
        if (!Controls(*this, row).readButton->isHidden())
            (this->*HandlersOf(row).read)();
}

void TForm1::Button44Click()
{
    // The set pointer is called without a null check, so a row with a shown set button in
    // SetAllOrder must have a set handler in the table. The hidden test is made at each row's
    // turn, so it sees what earlier handlers changed.
    for (ParameterRowId row : SetAllOrder)
        if (!Controls(*this, row).setButton->isHidden())
            (this->*HandlersOf(row).set)();
}

// clang-format off
void TForm1::Button10Click()  { ReadRowClicked(*this, P::DType); }
// The compile-time check covers the order of the table, not these bodies. Each handler must name
// the row its table entry connects it to, or a button would act on another row's controls.
void TForm1::Button20Click()  { ReadRowClicked(*this, P::Format); }
void TForm1::Button37Click()  { SetRowClicked(*this, P::Format); }
void TForm1::Button12Click()  { ReadRowClicked(*this, P::PPr); }
void TForm1::Button29Click()  { SetRowClicked(*this, P::PPr); }
void TForm1::Button21Click()  { ReadRowClicked(*this, P::NTurns); }
void TForm1::Button38Click()  { SetRowClicked(*this, P::NTurns); }
void TForm1::Button13Click()  { ReadRowClicked(*this, P::DistR); }
void TForm1::Button30Click()  { SetRowClicked(*this, P::DistR); }
void TForm1::Button22_Click() { ReadRowClicked(*this, P::Prtcl); }
void TForm1::Button39Click()  { SetRowClicked(*this, P::Prtcl); }
void TForm1::Button26_Click() { ReadRowClicked(*this, P::Steps); }
void TForm1::Button43Click()  { SetRowClicked(*this, P::Steps); }
void TForm1::Button24_Click() { ReadRowClicked(*this, P::Pitch); }
void TForm1::Button41Click()  { SetRowClicked(*this, P::Pitch); }
void TForm1::Button25_Click() { ReadRowClicked(*this, P::Res); }
void TForm1::Button42Click()  { SetRowClicked(*this, P::Res); }
void TForm1::Button23_Click() { ReadRowClicked(*this, P::Code); }
void TForm1::Button40Click()  { SetRowClicked(*this, P::Code); }
void TForm1::Button45_Click() { ReadRowClicked(*this, P::Mod360); }
void TForm1::Button46Click()  { SetRowClicked(*this, P::Mod360); }
void TForm1::Button11_Click() { ReadRowClicked(*this, P::Unit); }
void TForm1::Button28Click()  { SetRowClicked(*this, P::Unit); }
void TForm1::Button47_Click() { ReadRowClicked(*this, P::Enable0); }
void TForm1::Button48Click()  { SetRowClicked(*this, P::Enable0); }
void TForm1::Button14_Click() { ReadRowClicked(*this, P::Dir); }
void TForm1::Button31Click()  { SetRowClicked(*this, P::Dir); }
void TForm1::Button15_Click() { ReadRowClicked(*this, P::Decimals); }
void TForm1::Button32Click()  { SetRowClicked(*this, P::Decimals); }
void TForm1::Button16_Click() { ReadRowClicked(*this, P::Preset); }
void TForm1::Button33Click()  { SetRowClicked(*this, P::Preset); }
void TForm1::Button17_Click() { ReadRowClicked(*this, P::LimitP); }
void TForm1::Button34Click()  { SetRowClicked(*this, P::LimitP); }
void TForm1::Button18_Click() { ReadRowClicked(*this, P::LimitN); }
void TForm1::Button35Click()  { SetRowClicked(*this, P::LimitN); }
void TForm1::Button19_Click() { ReadRowClicked(*this, P::Offset); }
void TForm1::Button36Click()  { SetRowClicked(*this, P::Offset); }
void TForm1::Button49_Click() { ReadRowClicked(*this, P::EnableIn); }
void TForm1::Button50Click()  { SetRowClicked(*this, P::EnableIn); }
void TForm1::Button53_Click() { ReadRowClicked(*this, P::SwVers); }
// clang-format on
