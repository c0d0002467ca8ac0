#pragma once
#include "params/parameter_row_id.h"
#include "params/row_rules.h"

#include <QStringList>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class StatusShape;

// The parameter rows of the main window. Each row has a read side in "Read Parameters"
// (caption, value label, "read") and, for all but D_type and SW vers., a set side in
// "Set Parameters" (label, editor, "set", status circle). The rows keep one fixed order;
// a device type shows a subset of them, stacked from the top without gaps.

// The rows in their fixed order; also the index into ParameterRowTable.
using RowId = ParameterRowId;
constexpr int ParameterRowCount = ParameterRowIdCount;

enum class EditorKind { None, Edit, ComboBox };

// What the window design says about one row.
struct ParameterRowDesign
{
    RowId id = RowId::DType;
    QString caption = {};    // read side; the set label repeats it, with a star where noted
    QString setCaption = {}; // empty: the row has no set side
    QString hint = {};
    // Design names of the row's controls; the set side's are empty without one.
    QString captionLabel = {}, valueLabel = {}, readButton = {};
    QString setLabel = {}, editor = {}, setButton = {}, statusShape = {};
    EditorKind editorKind = EditorKind::None;
    int maxLength = 0;      // edit boxes: characters the operator may type (0: no limit)
    QStringList items = {}; // combo boxes: the list offered
    QString startText = {}; // the editor's text at start
    DeviceTypeSet types = 0;
};

const std::array<ParameterRowDesign, ParameterRowCount> &ParameterRowTable();
bool RowShownFor(const ParameterRowDesign &design, int deviceType);

// The controls of one row as the window created them (set side null without one).
struct ParameterRow
{
    const ParameterRowDesign *design = nullptr;
    QLabel *captionLabel = nullptr;
    QLabel *valueLabel = nullptr; // the row's ReadValueLabel
    QPushButton *readButton = nullptr;
    QLabel *setLabel = nullptr;
    QWidget *editor = nullptr; // QLineEdit or QComboBox
    QPushButton *setButton = nullptr;
    StatusShape *statusShape = nullptr;

    // The row's controls that exist, read side first.
    std::array<QWidget *, 7> Controls() const;
};

// The two parameter groups with their rows and the controls that follow the last row.
struct ParameterPanel
{
    std::array<ParameterRow, ParameterRowCount> rows;
    QGroupBox *readGroup = nullptr;       // GroupBox3
    QGroupBox *setGroup = nullptr;        // GroupBox4
    QPushButton *readAllButton = nullptr; // Button27
    QPushButton *setAllButton = nullptr;  // Button44
    QLabel *footnote = nullptr;           // Label57

    ParameterRow &Row(RowId id) { return rows[static_cast<int>(id)]; }
    const ParameterRow &Row(RowId id) const { return rows[static_cast<int>(id)]; }
};

// Geometry of the rows in the groups' client coordinates.
namespace RowGeometry {
constexpr int FirstRowTop = 32, RowPitch = 24;
constexpr int ReadButtonRaise = 8, EditorRaise = 6; // above the row's text line
constexpr int ButtonsGap = 24, FootnoteGap = 30, GroupBottomMargin = 20;
} // namespace RowGeometry

// Every row hidden, value labels "_ _ _", status circles white. Editors, the groups and the
// controls below the rows are left alone.
void HideParameterRows(ParameterPanel &panel);

// Shows and stacks the rows of one device type, refills the Format list for the SSI types,
// moves the read-all/set-all buttons and the footnote below the last row, fits and shows
// both groups. Runs after HideParameterRows; only top coordinates change.
void LayoutParameterRows(ParameterPanel &panel, int deviceType);

// The Format list of a device type ("13-25", "25-32" for E_SSI; "25", "32" for M_SSI).
QStringList FormatItemsFor(int deviceType);
