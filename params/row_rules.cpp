#include "params/row_rules.h"

#include "link/device_link.h"
#include "link/text_log.h"
#include "params/entry_text.h"
#include "params/parameter_client.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string_view>

namespace {

using Row = ParameterRowId;
using R = ReadRule;
using S = SetRule;
using P = Parameter;

// Every row: its widgets' names and texts, its rules, its parameter and its editor.
constexpr const char *NoSetSide = "";
using E = RowEditor;
using I = RowItems;
// clang-format off
constexpr std::array<RowRule, ParameterRowIdCount> Rules{{
    {Row::DType,    "deviceType",      "D_type",    NoSetSide,   "Device type",                R::DeviceType,      S::None,           P::DeviceType,        E::None, 0, I::None,          ""},
    {Row::Format,   "format",          "Format",    "Format",    "Nr. of clocks for SSI",      R::Choice,          S::FormatPosition, P::SsiFormat,         E::List, 0, I::Codes,         "13-25"},
    {Row::PPr,      "pulsesPerRev",    "PPr",       "PPr",       "Pulse per revolution",       R::Number,          S::Number,         P::PulsesPerRev,      E::Text, 9, I::None,          "4096"},
    {Row::NTurns,   "turns",           "N_turns",   "N_turns",   "Nr. of turns",               R::Number,          S::Number,         P::Turns,             E::Text, 9, I::None,          "4096"},
    {Row::DistR,    "distancePerRev",  "Dist_r",    "Dist_r *",  "Display value per turn",     R::Number,          S::Number,         P::DistancePerRev,    E::Text, 9, I::None,          "4096"},
    {Row::Prtcl,    "protocol",        "Prtcl",     "Prtcl",     "SSI protocol",               R::Choice,          S::Choice,         P::SsiProtocol,       E::List, 0, I::Codes,         "Tree"},
    {Row::Steps,    "steps",           "Steps",     "Steps",     "Nr. of max steps",           R::Number,          S::Number,         P::MaxSteps,          E::Text, 9, I::None,          "524288"},
    {Row::Pitch,    "pitch",           "Pitch",     "Pitch",     "Type of sensor/tape",        R::CodedChoice,     S::Pitch,          P::Pitch,             E::List, 0, I::Codes,         "10"},
    {Row::Res,      "resolution",      "Res",       "Res",       "Resolution",                 R::Resolution,      S::Resolution,     P::Resolution,        E::List, 0, I::Resolutions,   "0.001"},
    {Row::Code,     "code",            "Code",      "Code",      "Encoder/sensor output code", R::Choice,          S::Choice,         P::OutputCode,        E::List, 0, I::CodesReversed, "Gray"},
    {Row::Mod360,   "modulo360",       "Mod 360",   "Mod 360",   "360 Module",                 R::Choice,          S::Choice,         P::Modulo360,         E::List, 0, I::Codes,         "OFF"},
    {Row::Unit,     "unit",            "Unit",      "Unit",      "Measure unit",               R::UnitChoice,      S::UnitChoice,     P::Unit,              E::List, 0, I::Codes,         "Dec"},
    {Row::Enable0,  "enableZero",      "Enable 0",  "Enable 0",  "Enable Zero signal",         R::Choice,          S::Choice,         P::EnableZero,        E::List, 0, I::Codes,         "OFF"},
    {Row::Dir,      "direction",       "Dir",       "Dir",       "Counting direction",         R::Choice,          S::Choice,         P::Direction,         E::List, 0, I::Codes,         "Up"},
    {Row::Decimals, "decimals",        "Decimals",  "Decimals",  "Decimal point",              R::Number,          S::Number,         P::Decimals,          E::List, 0, I::DecimalPlaces, "0"},
    {Row::Preset,   "preset",          "Preset",    "Preset *",  "Datum value",                R::Number,          S::Number,         P::Preset,            E::Text, 9, I::None,          "0"},
    {Row::LimitP,   "limitPlus",       "Limit_P",   "Limit_P *", "Limit switch +",             R::Number,          S::Number,         P::LimitPlus,         E::Text, 8, I::None,          "0"},
    {Row::LimitN,   "limitMinus",      "Limit_N",   "Limit_N *", "Limit swith -",              R::Number,          S::Number,         P::LimitMinus,        E::Text, 8, I::None,          "0"},
    {Row::Offset,   "offset",          "Offset",    "Offset *",  "Offset value",               R::Number,          S::Number,         P::Offset,            E::Text, 8, I::None,          "0"},
    {Row::EnableIn, "enableInput",     "Enable IN", "Enable IN", "Enable preset input",        R::Choice,          S::Choice,         P::EnablePresetInput, E::List, 0, I::Codes,         "OFF"},
    {Row::SwVers,   "softwareVersion", "SW vers.",  NoSetSide,   "",                           R::SoftwareVersion, S::None,           P::Address,           E::None, 0, I::None,          ""},
}};
// clang-format on

constexpr bool EditorsMatchSetSides()
{
    // An editor without a set rule would take entries that SetRow drops, and a set rule without an
    // editor would have no text to work on. Either mismatch stops the build.
    for (const RowRule &rule : Rules)
        if ((rule.set == SetRule::None) != (rule.editor == RowEditor::None))
            return false;
    return true;
}
static_assert(EditorsMatchSetSides(), "a row has an editor exactly when it can be set");

constexpr bool RulesFollowRowOrder()
{
    // Rows left out at the end are zeroed and carry the id DType, so they fail this comparison as
    // well.
    for (int i = 0; i < ParameterRowIdCount; ++i)
        if (static_cast<int>(Rules[i].id) != i)
            return false;
    return true;
}
static_assert(RulesFollowRowOrder(), "RuleOf indexes the table by row");

constexpr bool HasParameter(const RowRule &rule)
{
    return rule.read != ReadRule::SoftwareVersion;
}

// The texts of a choice row come from its parameter's code table.
constexpr CodeTable CodesOf(const RowRule &rule)
{
    return ParameterOf(rule.parameter).codes;
}

// The other front ends name a parameter as the window's row does; a choice row has its texts.
constexpr bool RowsAgreeWithTheirParameters()
{
    for (const RowRule &rule : Rules) {
        if (!HasParameter(rule))
            continue;
        if (std::string_view(rule.caption) != ParameterOf(rule.parameter).caption)
            return false;
        const bool choice = rule.read == ReadRule::Choice || rule.read == ReadRule::CodedChoice ||
                            rule.read == ReadRule::UnitChoice;
        const bool codeItems =
            rule.items == RowItems::Codes || rule.items == RowItems::CodesReversed;
        if ((choice || codeItems) && CodesOf(rule).empty())
            return false;
    }
    return true;
}
static_assert(RowsAgreeWithTheirParameters(),
              "a row's caption or texts differ from its parameter's");

constexpr ParameterRowId RowOfParameter(Parameter parameter)
{
    for (const RowRule &rule : Rules)
        if (HasParameter(rule) && rule.parameter == parameter)
            return rule.id;
    throw std::logic_error("a parameter without a row");
}

constexpr auto SetAllRows = [] {
    std::array<ParameterRowId, std::size(ParameterSetOrder)> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = RowOfParameter(ParameterSetOrder[i]);
    return rows;
}();

constexpr auto ReadAllRows = [] {
    std::array<ParameterRowId, SetAllRows.size() + 2> rows{};
    rows.front() = ParameterRowId::DType;
    std::copy(SetAllRows.begin(), SetAllRows.end(), rows.begin() + 1);
    rows.back() = ParameterRowId::SwVers;
    return rows;
}();

// Passes the length explicitly because a string_view need not end in a zero byte.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString NumberText(std::int32_t value)
{
    return QString::number(value);
}

// The label text of a code: its table text, "code: N" when `coded`, else none (keep label).
std::optional<QString> ChoiceText(CodeTable codes, std::int32_t code, bool coded)
{
    if (const auto text = TextOfCode(codes, code))
        return Text(*text);
    if (coded)
        return CodeValueText(code);
    // The two callers treat this differently: a read leaves the label as it was, while SendChoice
    // replaces it with UnknownValueText.
    return std::nullopt;
}

// Reads leave the colour unchanged, so the shape goes on showing the result of the last set even
// when a later read fails.
RowResult ReadFailed()
{
    return {UnknownValueText, ShapeColor::Unchanged, std::nullopt};
}

// An empty label is passed on as it is and means that the text on screen stays.
RowResult Shown(std::optional<QString> label)
{
    return {std::move(label), ShapeColor::Unchanged, std::nullopt};
}

RowResult SetSucceeded(QString label)
{
    return {std::move(label), ShapeColor::Lime, std::nullopt};
}

RowResult SetFailed()
{
    return {UnknownValueText, ShapeColor::Red, std::nullopt};
}

// One button press: the row's rule, run against one unit through one client.
struct RowRun
{
    // The client, record and rule are references, so a RowRun must not outlive the call that
    // builds it. Changes to the record are visible to the caller at once.
    ParameterClient &client;
    DeviceParameterRecord &record;
    std::uint8_t address;
    const RowRule &rule;

    // A read stores what the unit holds in the row's field; a set sends the field, which keeps
    // what was entered whatever the unit answers.
    bool Command(bool set)
    {
        // The value is taken from the field at this moment, so whoever calls this for a set must
        // have stored the new value first.
        if (set)
            return client.Set(rule.parameter, address, Field()).ok;
        // The field is written only after a good reply; a failed read keeps the previous value in
        // the record.
        const ParameterReply reply = client.Read(rule.parameter, address);
        if (reply)
            StoreField(reply.value);
        return reply.ok;
    }
    // Goes through the parameter table, so the value comes back as the field holds it after
    // conversion to its own width.
    std::int32_t Field() { return ParameterOf(rule.parameter).field.load(record); }
    void StoreField(std::int32_t value) { ParameterOf(rule.parameter).field.store(record, value); }

    // A choice that matches no text: reported, painted red, nothing sent, the field untouched.
    RowResult InvalidEntry()
    {
        // No command runs in this case, so the log line has to be written here.
        client.Link().StatusLog().Append(InvalidEntryText);
        return SetFailed();
    }
};

RowResult ReadResolution(RowRun &run)
{
    // The command runs before the type is checked. The record therefore receives the code even for
    // a type without a resolution list; only the label is left alone.
    if (!run.Command(false))
        return ReadFailed();
    DeviceParameterRecord &record = run.record;
    if (ResolutionListFor(record.Type).empty())
        return {}; // the rotary types have no resolution
    // The entry below is used without a null check, which relies on DeriveResolutionUm succeeding
    // only when the type and code have an entry.
    if (DeriveResolutionUm(record)) {
        const ResolutionEntry *entry = ResolutionEntryFor(record.Type, record.Resolution);
        return Shown(Text(entry->text));
    }
    // A code outside the type's list is still shown, so 9 without an entry reads "code: 9".
    return Shown(CodeValueText(record.Resolution));
}

RowResult SetResolution(RowRun &run, const QString &editorText)
{
    DeviceParameterRecord &record = run.record;
    // Unlike the read, the set tests the type before anything else, so neither the record nor the
    // unit is touched.
    if (ResolutionListFor(record.Type).empty())
        return {}; // the rotary types have no resolution: nothing is sent
    // The drop-down merges the resolutions of several types, so the operator can pick a text that
    // this type lacks. The lookup goes by the type in the record and refuses such a text.
    const ResolutionEntry *entry = ResolutionEntryForText(record.Type, editorText);
    if (!entry)
        return run.InvalidEntry();
    run.StoreField(entry->code);
    if (!run.Command(true))
        return SetFailed();
    // Runs only once the unit has accepted the code, so a failed set leaves the derived value as
    // it was.
    DeriveResolutionUm(record);
    return SetSucceeded(Text(entry->text));
}

// Runs the set of a choice row whose field already holds the new code.
RowResult SendChoice(RowRun &run, bool coded)
{
    if (!run.Command(true))
        return SetFailed();
    RowResult result =
        SetSucceeded(ChoiceText(CodesOf(run.rule), run.Field(), coded).value_or(UnknownValueText));
    if (run.rule.set == SetRule::UnitChoice)
        result.positionCaption = PositionCaptionFor(run.Field());
    return result;
}

} // namespace

// The index is not checked; it is valid for every enumerator because the row order is verified
// while compiling.
const RowRule &RuleOf(ParameterRowId row)
{
    return Rules[static_cast<std::size_t>(row)];
}

bool RowShownForType(ParameterRowId row, int deviceType)
{
    const RowRule &rule = RuleOf(row);
    // Every unit has a software version.
    const DeviceTypeSet types =
        HasParameter(rule) ? ParameterOf(rule.parameter).types : AllDeviceTypes;
    return HasDeviceType(types, deviceType);
}

std::span<const ParameterRowId> ReadAllOrder()
{
    return ReadAllRows;
}

std::span<const ParameterRowId> SetAllOrder()
{
    return SetAllRows;
}

QStringList RowListItems(const RowRule &rule)
{
    QStringList items;
    switch (rule.items) {
    case RowItems::None:
        break;
    case RowItems::Codes:
    case RowItems::CodesReversed:
        for (const CodeText &entry : CodesOf(rule))
            items.append(Text(entry.text));
        if (rule.items == RowItems::CodesReversed)
            std::reverse(items.begin(), items.end());
        break;
    case RowItems::Resolutions: {
        std::map<std::int32_t, std::string_view> byMicrometres;
        for (int type = M_Sens; type <= M_SSI; ++type)
            for (const ResolutionEntry &entry : ResolutionListFor(type))
                byMicrometres.emplace(entry.micrometres, entry.text);
        for (const auto &[micrometres, text] : byMicrometres)
            items.append(Text(text));
        break;
    }
    case RowItems::DecimalPlaces:
        items = {"0", "1", "2", "3", ""};
        break;
    }
    return items;
}

QString CodeValueText(std::int32_t code)
{
    return QStringLiteral("code: ") + NumberText(code);
}

// The unit codes are written out here apart from the UnitCodes table, so a new unit needs a case
// here as well. Any other code gives no caption.
std::optional<QString> PositionCaptionFor(std::int32_t unit)
{
    switch (unit) {
    case 0:
        return QStringLiteral("Position [mm]");
    case 1:
        return QStringLiteral("Position [inch]");
    case 2:
        return QStringLiteral("Position [ifrct]");
    default:
        return std::nullopt;
    }
}

RowResult ReadRow(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address,
                  ParameterRowId row)
{
    RowRun run{client, record, address, RuleOf(row)};
    const RowRule &rule = run.rule;
    switch (rule.read) {
    case ReadRule::Resolution:
        return ReadResolution(run);
    case ReadRule::UnitChoice:
        if (!run.Command(false))
            return {UnknownValueText, ShapeColor::Unchanged, UnknownPositionCaption};
        if (const auto text = ChoiceText(CodesOf(rule), run.Field(), false))
            return {*text, ShapeColor::Unchanged, PositionCaptionFor(run.Field())};
        return {};
    case ReadRule::SoftwareVersion: {
        const VersionReply version = client.ReadSoftwareVersion(address);
        if (!version)
            return ReadFailed();
        record.SoftwareVersion = version.value;
        return Shown(QString::fromStdString(record.SoftwareVersion));
    }
    default:
        break;
    }

    if (!run.Command(false))
        return ReadFailed();
    const std::int32_t value = run.Field();
    switch (rule.read) {
    case ReadRule::Number:
        return Shown(NumberText(value));
    case ReadRule::Choice:
        return Shown(ChoiceText(CodesOf(rule), value, false));
    case ReadRule::CodedChoice:
        return Shown(ChoiceText(CodesOf(rule), value, true));
    case ReadRule::DeviceType:
        if (const char *mnemonic = DeviceTypeMnemonic(value))
            return Shown(QString::fromLatin1(mnemonic));
        return {};
    default:
        return {};
    }
}

RowResult SetRow(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address,
                 ParameterRowId row, const QString &editorText, int formatSelectedIndex)
{
    RowRun run{client, record, address, RuleOf(row)};
    const RowRule &rule = run.rule;
    switch (rule.set) {
    case SetRule::None:
        return {};
    case SetRule::Number:
        // The value is stored before the command and stays there if the command fails.
        run.StoreField(LeadingNumber(editorText));
        if (!run.Command(true))
            return SetFailed();
        return SetSucceeded(NumberText(run.Field()));
    case SetRule::Choice:
    case SetRule::UnitChoice: {
        const auto code = CodeOfText(CodesOf(rule), editorText);
        if (!code)
            return run.InvalidEntry();
        run.StoreField(*code);
        return SendChoice(run, false);
    }
    case SetRule::FormatPosition:
        // The list holds two items; their position is the code, whatever their texts.
        if (formatSelectedIndex != 0 && formatSelectedIndex != 1)
            return run.InvalidEntry();
        run.StoreField(formatSelectedIndex);
        return SendChoice(run, false);
    case SetRule::Pitch:
        // An unknown text keeps the field, which is sent all the same.
        if (const auto code = CodeOfText(CodesOf(rule), editorText))
            run.StoreField(*code);
        return SendChoice(run, true);
    case SetRule::Resolution:
        return SetResolution(run, editorText);
    }
    return {};
}

QString ReadAddress(ParameterClient &client, DeviceParameterRecord &record, std::uint8_t address)
{
    const ParameterReply reply = client.Read(Parameter::Address, address);
    // The record keeps its old address when the read fails; only the returned text tells of it.
    if (!reply)
        return AddressFailedText;
    record.Address = static_cast<std::int8_t>(reply.value);
    return NumberText(record.Address); // signed 8-bit: 5 is "5", not "05"
}

std::optional<QString> SetAddress(ParameterClient &client, DeviceParameterRecord &record,
                                  const QString &addressBoxText)
{
    // The frame address is the same number.
    const std::uint8_t address = FrameAddressOf(addressBoxText);
    // Stored before the exchange and kept if that fails. The box text "12" thus gives 12 as the
    // frame's address, as the record's value and as the value to set.
    record.Address = static_cast<std::int8_t>(address);
    if (!client.Set(Parameter::Address, address, record.Address))
        return AddressFailedText;
    // An empty result means success and leaves the caller no text to show; only a failure returns
    // one.
    return std::nullopt;
}
