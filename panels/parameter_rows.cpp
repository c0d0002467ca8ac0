#include "parameter_rows.h"

#include "device_parameters.h"
#include "status_shape.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <initializer_list>

namespace {

constexpr DeviceTypeSet TypesOf(std::initializer_list<int> codes)
{
    DeviceTypeSet set = 0;
    for (int code : codes)
        set |= static_cast<DeviceTypeSet>(1u << code);
    return set;
}

constexpr DeviceTypeSet AllTypes = TypesOf({M_Sens, M_Incr, M_1Vpp, M_SSI, E_Incr, E_1Vpp, E_SSI});
constexpr DeviceTypeSet SsiTypes = TypesOf({M_SSI, E_SSI});
constexpr DeviceTypeSet EncoderTypes = TypesOf({E_Incr, E_1Vpp, E_SSI});
constexpr DeviceTypeSet IncrementalEncoders = TypesOf({E_Incr, E_1Vpp});
constexpr DeviceTypeSet LinearTypes = TypesOf({M_Sens, M_Incr, M_1Vpp, M_SSI});

const QStringList OffOn = {"OFF", "ON"};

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
            .types = AllTypes};
}

struct SetSide
{
    const char *caption;
    const char *label, *editor, *button, *shape;
};

ParameterRowDesign RowWithSetSide(RowId id, const char *caption, const char *hint,
                                const char *captionLabel, const char *valueLabel,
                                const char *readButton, SetSide set, EditorKind kind,
                                DeviceTypeSet types)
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
            .types = types};
}

ParameterRowDesign EditRow(RowId id, const char *caption, const char *hint, const char *captionLabel,
                         const char *valueLabel, const char *readButton, SetSide set, int maxLength,
                         const char *startText, DeviceTypeSet types)
{
    ParameterRowDesign design = RowWithSetSide(id, caption, hint, captionLabel, valueLabel, readButton,
                                           set, EditorKind::Edit, types);
    design.maxLength = maxLength;
    design.startText = startText;
    return design;
}

ParameterRowDesign ComboRow(RowId id, const char *caption, const char *hint, const char *captionLabel,
                          const char *valueLabel, const char *readButton, SetSide set,
                          QStringList items, const char *startText, DeviceTypeSet types)
{
    ParameterRowDesign design = RowWithSetSide(id, caption, hint, captionLabel, valueLabel, readButton,
                                           set, EditorKind::ComboBox, types);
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
                 {"13-25", "25-32"}, "13-25", SsiTypes),
        EditRow(RowId::PPr, "PPr", "Pulse per revolution", "Label6", "Label25", "Button12",
                {"PPr", "Label42", "Edit3", "Button29", "Shape2"}, 9, "4096", EncoderTypes),
        EditRow(RowId::NTurns, "N_turns", "Nr. of turns", "Label15", "Label35", "Button21",
                {"N_turns", "Label51", "Edit9", "Button38", "Shape11"}, 9, "4096",
                TypesOf({E_SSI})),
        EditRow(RowId::DistR, "Dist_r", "Display value per turn", "Label7", "Label26", "Button13",
                {"Dist_r *", "Label43", "Edit4", "Button30", "Shape3"}, 9, "4096", EncoderTypes),
        ComboRow(RowId::Prtcl, "Prtcl", "SSI protocol", "Label16", "Label36", "Button22",
                 {"Prtcl", "Label52", "ComboBox8", "Button39", "Shape12"},
                 {"Shift", "Tree"}, "Tree", TypesOf({E_SSI})),
        EditRow(RowId::Steps, "Steps", "Nr. of max steps", "Label20", "Label40", "Button26",
                {"Steps", "Label56", "Edit10", "Button43", "Shape16"}, 9, "524288",
                TypesOf({M_SSI})),
        ComboRow(RowId::Pitch, "Pitch", "Type of sensor/tape", "Label18", "Label38", "Button24",
                 {"Pitch", "Label54", "ComboBox10", "Button41", "Shape14"},
                 {"10", "20", "25", "32", "40", "50"}, "10", TypesOf({M_Sens, M_1Vpp})),
        ComboRow(RowId::Res, "Res", "Resolution", "Label19", "Label39", "Button25",
                 {"Res", "Label55", "ComboBox11", "Button42", "Shape15"},
                 {"0.001", "0.002", "0.005", "0.01", "0.02", "0.025", "0.04", "0.05", "0.1",
                  "0.25", "0.5", "1"},
                 "0.001", LinearTypes),
        ComboRow(RowId::Code, "Code", "Encoder/sensor output code", "Label17", "Label37", "Button23",
                 {"Code", "Label53", "ComboBox9", "Button40", "Shape13"},
                 {"Gray", "Bin"}, "Gray", SsiTypes),
        ComboRow(RowId::Mod360, "Mod 360", "360 Module", "Label59", "Label60", "Button45",
                 {"Mod 360", "Label61", "ComboBox12", "Button46", "Shape17"},
                 OffOn, "OFF", IncrementalEncoders),
        ComboRow(RowId::Unit, "Unit", "Measure unit", "Label5", "Label24", "Button11",
                 {"Unit", "Label41", "ComboBox4", "Button28", "Shape1"},
                 {"Dec", "Inch", "Ifrct"}, "Dec", AllTypes),
        ComboRow(RowId::Enable0, "Enable 0", "Enable Zero signal", "Label62", "Label63", "Button47",
                 {"Enable 0", "Label64", "ComboBox13", "Button48", "Shape18"},
                 OffOn, "OFF", TypesOf({M_Incr, M_1Vpp, E_Incr, E_1Vpp})),
        ComboRow(RowId::Dir, "Dir", "Counting direction", "Label8", "Label27", "Button14",
                 {"Dir", "Label44", "ComboBox5", "Button31", "Shape4"},
                 {"Up", "Down"}, "Up", AllTypes),
        ComboRow(RowId::Decimals, "Decimals", "Decimal point", "Label9", "Label28", "Button15",
                 {"Decimals", "Label45", "ComboBox6", "Button32", "Shape5"},
                 {"0", "1", "2", "3", ""}, "0", EncoderTypes),
        EditRow(RowId::Preset, "Preset", "Datum value", "Label10", "Label29", "Button16",
                {"Preset *", "Label46", "Edit5", "Button33", "Shape6"}, 9, "0", AllTypes),
        EditRow(RowId::LimitP, "Limit_P", "Limit switch +", "Label11", "Label30", "Button17",
                {"Limit_P *", "Label47", "Edit6", "Button34", "Shape7"}, 8, "0", AllTypes),
        EditRow(RowId::LimitN, "Limit_N", "Limit swith -", "Label12", "Label31", "Button18",
                {"Limit_N *", "Label48", "Edit7", "Button35", "Shape8"}, 8, "0", AllTypes),
        EditRow(RowId::Offset, "Offset", "Offset value", "Label13", "Label33", "Button19",
                {"Offset *", "Label49", "Edit8", "Button36", "Shape9"}, 8, "0", AllTypes),
        ComboRow(RowId::EnableIn, "Enable IN", "Enable preset input", "Label65", "Label66",
                 "Button49", {"Enable IN", "Label67", "ComboBox14", "Button50", "Shape19"},
                 OffOn, "OFF", AllTypes),
        ReadOnlyRow(RowId::SwVers, "SW vers.", "", "Label68", "Label69", "Button53"),
    }};
    // clang-format on
    return table;
}

const ParameterRowDesign &RowSpec(RowId id)
{
    return ParameterRowTable()[static_cast<int>(id)];
}

bool RowShownFor(const ParameterRowDesign &design, int deviceType)
{
    return deviceType >= 0 && deviceType <= E_SSI && (design.types >> deviceType) & 1u;
}

std::array<QWidget *, 7> ParameterRow::Controls() const
{
    return {captionLabel, valueLabel, readButton, setLabel, editor, setButton, statusShape};
}

void HideParameterRows(ParameterPanel &panel)
{
    for (ParameterRow &row : panel.rows)
        row.valueLabel->setText(NoValueText);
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
