#pragma once
#include "params/parameter_row_id.h"
#include "params/row_rules.h"

#include <QString>
#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class StatusShape;

// The parameter rows of the main window. Each row has a read side in "Read Parameters"
// (caption, value label, "read") and, for all but D_type and SW vers., a set side in
// "Set Parameters" (label, editor, "set", status circle). The rows keep one fixed order;
// a device type shows a subset of them, stacked from the top without gaps.

// The rows in their fixed order; also the index into ParameterPanel::rows.
using RowId = ParameterRowId;
constexpr int ParameterRowCount = ParameterRowIdCount;

// One row of the panel: the widgets the row table (params/row_rules.h) gives it, built by
// BuildParameterPanel. Rows without a set side have no set label, editor, set button or circle.
struct ParameterRow
{
    const RowRule *rule = nullptr;
    QLabel *captionLabel = nullptr;
    QLabel *valueLabel = nullptr; // what the last read or set showed
    QPushButton *readButton = nullptr;
    QLabel *setLabel = nullptr;
    QWidget *editor = nullptr; // a QLineEdit or a QComboBox, as the row's rule says
    QPushButton *setButton = nullptr;
    StatusShape *statusShape = nullptr;

    RowId id() const { return rule->id; }
    // The editor as a line of text or as a list; null when it is the other kind or none.
    QLineEdit *textEditor() const;
    QComboBox *listEditor() const;
    // The editor's text as it stands ("" without an editor).
    QString editorText() const;
    // The row's controls that exist, read side first.
    std::array<QWidget *, 7> Controls() const;
};

// The two parameter groups with their rows and the controls that follow the last row.
struct ParameterPanel
{
    std::array<ParameterRow, ParameterRowCount> rows;
    QGroupBox *readGroup = nullptr; // "Read Parameters"
    QGroupBox *setGroup = nullptr;  // "Set Parameters"
    QPushButton *readAllButton = nullptr;
    QPushButton *setAllButton = nullptr;
    QLabel *footnote = nullptr; // explains the starred set captions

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
