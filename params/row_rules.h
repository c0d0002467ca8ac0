#pragma once
#include "params/parameter_catalogue.h"
#include "params/parameter_row_id.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

// The window's parameter rows, one table: what each row shows (captions, hint, its editor)
// and what its "read" and "set" buttons do; all without any widget. A row's parameter brings
// the rest from the catalogue (params/parameter_catalogue.h): its command and field, the texts
// of its list and the device types that show it. Each row runs its command operation and
// answers what the window must show. The window layer (MainWindow's row handlers) only reads
// the editor and applies the answer.

enum class ReadRule {
    Number,          // the field in decimal
    Choice,          // the text of the code; a code the table lacks leaves the label
    CodedChoice,     // as Choice, but a code the table lacks shows "code: N"
    UnitChoice,      // Choice, and the position caption follows the measure unit
    DeviceType,      // the mnemonic; a code above 6 leaves the label
    Resolution,      // CodedChoice through the current type's list; rotary types: no change
    SoftwareVersion, // the version text
};

enum class SetRule {
    None,           // read-only row
    Number,         // leading-number value, always sent
    Choice,         // the code of an exactly equal text; anything else is an invalid entry
    UnitChoice,     // Choice, and the position caption follows the measure unit
    FormatPosition, // the position of the selected list item; none selected is invalid
    Pitch,          // as Choice, but an unknown text sends the field as it stands, silently
    Resolution,     // Choice through the current type's list; rotary types send nothing
};

class ParameterClient;
struct DeviceParameterRecord;

// The editor of a row's set side.
enum class RowEditor {
    None, // read-only row: no set side
    Text, // a line of text
    List, // an editable list
};

// What a list editor offers.
enum class RowItems {
    None,
    Codes,         // the texts of the parameter's code table, in its order
    CodesReversed, // the same, last first
    Resolutions,   // every resolution of the linear types, finest first
    DecimalPlaces, // "0" to "3" and an empty item
};

struct RowRule
{
    ParameterRowId id;
    const char *name;       // names the row's widgets: "pulsesPerRev" -> "pulsesPerRevReadButton"
    const char *caption;    // read side; a parameter's row has the parameter's caption
    const char *setCaption; // set side; the starred rows take decimal measure units
    const char *hint;       // tool tip of the captions and the editor
    ReadRule read;
    SetRule set;
    Parameter parameter; // the row's parameter; unused by the software version
    RowEditor editor;
    int maxLength; // text editors: characters the operator may type
    RowItems items;
    const char *startText; // the editor's text at start
};

const RowRule &RuleOf(ParameterRowId row);
// The list a row's list editor offers.
QStringList RowListItems(const RowRule &rule);
// True when a unit of `deviceType` has the row (and the window shows it).
bool RowShownForType(ParameterRowId row, int deviceType);

// Read-all and set-all press the buttons of the shown rows in these orders: set-all the rows
// of the catalogue's ParameterSetOrder, read-all D_type first, the same rows, and the software
// version last.
std::span<const ParameterRowId> ReadAllOrder();
std::span<const ParameterRowId> SetAllOrder();

enum class ShapeColor { Unchanged, Lime, Red };

// What a row's button leaves in the window. An empty optional leaves that text as it is.
struct RowResult
{
    std::optional<QString> valueLabel;
    ShapeColor shape = ShapeColor::Unchanged;
    std::optional<QString> positionCaption; // the position panel's; only the Unit row writes it
};

// `record` is the window's model of its unit: a read stores what the unit holds there, a set
// stores what was entered (and keeps it when the set fails) and sends it.

// The "read" button of a row, asking the unit at `address`.
RowResult ReadRow(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address,
                  ParameterRowId row);
// The "set" button of a row with the editor's text as it stands. `formatSelectedIndex` is
// the selected item of the Format list (-1: none); the other rows ignore it.
RowResult SetRow(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address,
                 ParameterRowId row, const QString &editorText, int formatSelectedIndex = -1);

// The address "read": the text the address box shows afterwards (Address in decimal, or
// "- -" after a failure). The device-type read that follows belongs to the window.
QString ReadAddress(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address);
// The address "set" from the address box's text, which is also the frame address: "- -" for
// the box after a failure, none after success (the box keeps its text).
std::optional<QString> SetAddress(ParameterClient &client, DeviceParameterRecord &record,
                                  const QString &addressBoxText);

inline const QString InvalidEntryText = QStringLiteral("ERROR: Value not valid");
inline const QString UnknownValueText = QStringLiteral("_ _ _");
inline const QString AddressFailedText = QStringLiteral("- -");
QString CodeValueText(std::int32_t code); // "code: 9"
// "Position [mm]", "Position [inch]", "Position [ifrct]"; none for any other unit code.
std::optional<QString> PositionCaptionFor(std::int32_t unit);
inline const QString UnknownPositionCaption = QStringLiteral("Position [ ? ]");
