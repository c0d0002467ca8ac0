#include "panels/parameter_rows.h"

#include "panels/status_shape.h"
#include "params/code_tables.h"
#include "params/device_parameters.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>
#include <map>

namespace {

// A list box offers the texts of its code table, in the table's order.
QStringList ItemsOf(CodeTable table)
{
    QStringList items;
    for (const CodeText &entry : table)
        items.append(
            QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    return items;
}

// The Code list offers "Gray" first, against its table's order.
QStringList OutputCodeItems()
{
    QStringList items = ItemsOf(OutputCodeCodes);
    std::reverse(items.begin(), items.end());
    return items;
}

// The Res list offers every resolution of the linear types, finest first.
QStringList ResolutionItems()
{
    std::map<std::int32_t, std::string_view> byMicrometres;
    for (int type = M_Sens; type <= M_SSI; ++type)
        for (const ResolutionEntry &entry : ResolutionListFor(type))
            byMicrometres.emplace(entry.micrometres, entry.text);
    QStringList items;
    for (const auto &[micrometres, text] : byMicrometres)
        items.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return items;
}

ParameterRowDesign ReadOnlyRow(RowId id, const char *caption, const char *hint,
                               const char *captionLabel, const char *valueLabel,
                               const char *readButton)
{
    return {.id = id,
            .caption = caption,
            .hint = hint,
            .captionLabel = captionLabel,
            .valueLabel = valueLabel,
            .readButton = readButton,
            .types = RuleOf(id).types};
}

struct SetSide
{
    const char *caption;
    const char *label, *editor, *button, *shape;
};

ParameterRowDesign RowWithSetSide(RowId id, const char *caption, const char *hint,
                                  const char *captionLabel, const char *valueLabel,
                                  const char *readButton, SetSide set, EditorKind kind)
{
    return {.id = id,
            .caption = caption,
            .setCaption = set.caption,
            .hint = hint,
            .captionLabel = captionLabel,
            .valueLabel = valueLabel,
            .readButton = readButton,
            .setLabel = set.label,
            .editor = set.editor,
            .setButton = set.button,
            .statusShape = set.shape,
            .editorKind = kind,
            .types = RuleOf(id).types};
}

ParameterRowDesign EditRow(RowId id, const char *caption, const char *hint,
                           const char *captionLabel, const char *valueLabel, const char *readButton,
                           SetSide set, int maxLength, const char *startText)
{
    ParameterRowDesign design = RowWithSetSide(id, caption, hint, captionLabel, valueLabel,
                                               readButton, set, EditorKind::Edit);
    design.maxLength = maxLength;
    design.startText = startText;
    return design;
}

ParameterRowDesign ComboRow(RowId id, const char *caption, const char *hint,
                            const char *captionLabel, const char *valueLabel,
                            const char *readButton, SetSide set, QStringList items,
                            const char *startText)
{
    ParameterRowDesign design = RowWithSetSide(id, caption, hint, captionLabel, valueLabel,
                                               readButton, set, EditorKind::ComboBox);
    design.items = std::move(items);
    design.startText = startText;
    return design;
}

} // namespace

const std::array<ParameterRowDesign, ParameterRowCount> &ParameterRowTable()
{
    // clang-format off
    static const std::array<ParameterRowDesign, ParameterRowCount> table{{
        ReadOnlyRow(RowId::DType, "D_type", "Device type", "Label4", "Label21", "Button10"),
        ComboRow(RowId::Format, "Format", "Nr. of clocks for SSI", "Label14", "Label34", "Button20",
                 {"Format", "Label50", "ComboBox7", "Button37", "Shape10"},
                 ItemsOf(SsiFormatCodes), "13-25"),
        EditRow(RowId::PPr, "PPr", "Pulse per revolution", "Label6", "Label25", "Button12",
                {"PPr", "Label42", "Edit3", "Button29", "Shape2"}, 9, "4096"),
        EditRow(RowId::NTurns, "N_turns", "Nr. of turns", "Label15", "Label35", "Button21",
                {"N_turns", "Label51", "Edit9", "Button38", "Shape11"}, 9, "4096"),
        EditRow(RowId::DistR, "Dist_r", "Display value per turn", "Label7", "Label26", "Button13",
                {"Dist_r *", "Label43", "Edit4", "Button30", "Shape3"}, 9, "4096"),
        ComboRow(RowId::Prtcl, "Prtcl", "SSI protocol", "Label16", "Label36", "Button22",
                 {"Prtcl", "Label52", "ComboBox8", "Button39", "Shape12"},
                 ItemsOf(SsiProtocolCodes), "Tree"),
        EditRow(RowId::Steps, "Steps", "Nr. of max steps", "Label20", "Label40", "Button26",
                {"Steps", "Label56", "Edit10", "Button43", "Shape16"}, 9, "524288"),
        ComboRow(RowId::Pitch, "Pitch", "Type of sensor/tape", "Label18", "Label38", "Button24",
                 {"Pitch", "Label54", "ComboBox10", "Button41", "Shape14"},
                 ItemsOf(PitchCodes), "10"),
        ComboRow(RowId::Res, "Res", "Resolution", "Label19", "Label39", "Button25",
                 {"Res", "Label55", "ComboBox11", "Button42", "Shape15"},
                 ResolutionItems(), "0.001"),
        ComboRow(RowId::Code, "Code", "Encoder/sensor output code", "Label17", "Label37", "Button23",
                 {"Code", "Label53", "ComboBox9", "Button40", "Shape13"},
                 OutputCodeItems(), "Gray"),
        ComboRow(RowId::Mod360, "Mod 360", "360 Module", "Label59", "Label60", "Button45",
                 {"Mod 360", "Label61", "ComboBox12", "Button46", "Shape17"},
                 ItemsOf(OffOnCodes), "OFF"),
        ComboRow(RowId::Unit, "Unit", "Measure unit", "Label5", "Label24", "Button11",
                 {"Unit", "Label41", "ComboBox4", "Button28", "Shape1"},
                 ItemsOf(UnitCodes), "Dec"),
        ComboRow(RowId::Enable0, "Enable 0", "Enable Zero signal", "Label62", "Label63", "Button47",
                 {"Enable 0", "Label64", "ComboBox13", "Button48", "Shape18"},
                 ItemsOf(OffOnCodes), "OFF"),
        ComboRow(RowId::Dir, "Dir", "Counting direction", "Label8", "Label27", "Button14",
                 {"Dir", "Label44", "ComboBox5", "Button31", "Shape4"},
                 ItemsOf(DirectionCodes), "Up"),
        ComboRow(RowId::Decimals, "Decimals", "Decimal point", "Label9", "Label28", "Button15",
                 {"Decimals", "Label45", "ComboBox6", "Button32", "Shape5"},
                 {"0", "1", "2", "3", ""}, "0"),
        EditRow(RowId::Preset, "Preset", "Datum value", "Label10", "Label29", "Button16",
                {"Preset *", "Label46", "Edit5", "Button33", "Shape6"}, 9, "0"),
        EditRow(RowId::LimitP, "Limit_P", "Limit switch +", "Label11", "Label30", "Button17",
                {"Limit_P *", "Label47", "Edit6", "Button34", "Shape7"}, 8, "0"),
        EditRow(RowId::LimitN, "Limit_N", "Limit swith -", "Label12", "Label31", "Button18",
                {"Limit_N *", "Label48", "Edit7", "Button35", "Shape8"}, 8, "0"),
        EditRow(RowId::Offset, "Offset", "Offset value", "Label13", "Label33", "Button19",
                {"Offset *", "Label49", "Edit8", "Button36", "Shape9"}, 8, "0"),
        ComboRow(RowId::EnableIn, "Enable IN", "Enable preset input", "Label65", "Label66",
                 "Button49", {"Enable IN", "Label67", "ComboBox14", "Button50", "Shape19"},
                 ItemsOf(OffOnCodes), "OFF"),
        ReadOnlyRow(RowId::SwVers, "SW vers.", "", "Label68", "Label69", "Button53"),
    }};
    // clang-format on
    return table;
}

bool RowShownFor(const ParameterRowDesign &design, int deviceType)
{
    return RowShownForType(design.id, deviceType);
}

std::array<QWidget *, 7> ParameterRow::Controls() const
{
    return {captionLabel, valueLabel, readButton, setLabel, editor, setButton, statusShape};
}

void HideParameterRows(ParameterPanel &panel)
{
    for (ParameterRow &row : panel.rows)
        row.valueLabel->setText(UnknownValueText);
    for (ParameterRow &row : panel.rows)
        for (QWidget *control : row.Controls())
            if (control)
                control->hide();
    for (ParameterRow &row : panel.rows)
        if (row.statusShape)
            row.statusShape->setBrushColor(Qt::white);
}

QStringList FormatItemsFor(int deviceType)
{
    if (deviceType == E_SSI)
        return {"13-25", "25-32"};
    if (deviceType == M_SSI)
        return {"25", "32"};
    return {};
}

namespace {

void MoveTop(QWidget *widget, int top)
{
    widget->move(widget->x(), top);
}

void PlaceRow(ParameterRow &row, int rowTop, int deviceType)
{
    using namespace RowGeometry;
    MoveTop(row.captionLabel, rowTop);
    MoveTop(row.valueLabel, rowTop);
    MoveTop(row.readButton, rowTop - ReadButtonRaise);
    row.captionLabel->show();
    row.valueLabel->show();
    row.readButton->show();
    if (!row.setButton)
        return;
    MoveTop(row.setLabel, rowTop);
    MoveTop(row.editor, rowTop - EditorRaise);
    MoveTop(row.setButton, rowTop - EditorRaise);
    MoveTop(row.statusShape, rowTop);
    if (row.design->id == RowId::Format) {
        auto *list = static_cast<QComboBox *>(row.editor);
        list->clear();
        list->addItems(FormatItemsFor(deviceType));
        list->setCurrentIndex(0);
    }
    row.setLabel->show();
    row.editor->show();
    row.setButton->show();
    row.statusShape->show();
}

} // namespace

void LayoutParameterRows(ParameterPanel &panel, int deviceType)
{
    using namespace RowGeometry;
    int rowTop = FirstRowTop;
    bool first = true;
    for (ParameterRow &row : panel.rows) {
        if (!RowShownFor(*row.design, deviceType))
            continue;
        if (!first)
            rowTop += RowPitch;
        first = false;
        PlaceRow(row, rowTop, deviceType);
    }
    rowTop += ButtonsGap;
    MoveTop(panel.readAllButton, rowTop);
    MoveTop(panel.setAllButton, rowTop);
    rowTop += FootnoteGap;
    MoveTop(panel.footnote, rowTop);
    for (QGroupBox *group : {panel.readGroup, panel.setGroup}) {
        group->resize(group->width(), rowTop + GroupBottomMargin);
        group->show();
    }
}
