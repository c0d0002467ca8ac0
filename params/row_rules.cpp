#include "row_rules.h"

#include "device_parameters.h"
#include "parameter_commands.h"
#include "text_log.h"

#include <array>

namespace {

template<typename Record, typename Field> Field FieldTypeOf(Field Record::*);

template<auto Member> constexpr RowField FieldOf()
{
    using Field = decltype(FieldTypeOf(Member));
    return {[] { return static_cast<std::int32_t>(DeviceParameters.*Member); },
            [](std::int32_t value) { DeviceParameters.*Member = static_cast<Field>(value); }};
}

bool SoftwareVersionCommand(bool)
{
    return ReadSoftwareVersion();
}

using Row = ParameterRowId;
using R = ReadRule;
using S = SetRule;
using P = DeviceParameterRecord;

// Every row: its rules, its command and field, and the code table of its texts.
// clang-format off
constexpr std::array<RowRule, ParameterRowIdCount> Rules{{
    {Row::DType,    "D_type",    R::DeviceType,      S::None,           DeviceTypeCommand,        FieldOf<&P::Type>(),              {}},
    {Row::Format,   "Format",    R::Choice,          S::FormatPosition, SsiFormatCommand,         FieldOf<&P::SsiFormat>(),         SsiFormatCodes},
    {Row::PPr,      "PPr",       R::Number,          S::Number,         PulsesPerRevCommand,      FieldOf<&P::PulsesPerRev>(),      {}},
    {Row::NTurns,   "N_turns",   R::Number,          S::Number,         TurnsCommand,             FieldOf<&P::Turns>(),             {}},
    {Row::DistR,    "Dist_r",    R::Number,          S::Number,         DistancePerRevCommand,    FieldOf<&P::DistancePerRev>(),    {}},
    {Row::Prtcl,    "Prtcl",     R::Choice,          S::Choice,         SsiProtocolCommand,       FieldOf<&P::SsiProtocol>(),       SsiProtocolCodes},
    {Row::Steps,    "Steps",     R::Number,          S::Number,         MaxStepsCommand,          FieldOf<&P::MaxSteps>(),          {}},
    {Row::Pitch,    "Pitch",     R::CodedChoice,     S::Pitch,          PitchCommand,             FieldOf<&P::Pitch>(),             PitchCodes},
    {Row::Res,      "Res",       R::Resolution,      S::Resolution,     ResolutionCommand,        FieldOf<&P::Resolution>(),        {}},
    {Row::Code,     "Code",      R::Choice,          S::Choice,         OutputCodeCommand,        FieldOf<&P::OutputCode>(),        OutputCodeCodes},
    {Row::Mod360,   "Mod 360",   R::Choice,          S::Choice,         Modulo360Command,         FieldOf<&P::Modulo360>(),         OffOnCodes},
    {Row::Unit,     "Unit",      R::UnitChoice,      S::UnitChoice,     UnitCommand,              FieldOf<&P::Unit>(),              UnitCodes},
    {Row::Enable0,  "Enable 0",  R::Choice,          S::Choice,         EnableZeroCommand,        FieldOf<&P::EnableZero>(),        OffOnCodes},
    {Row::Dir,      "Dir",       R::Choice,          S::Choice,         DirectionCommand,         FieldOf<&P::Direction>(),         DirectionCodes},
    {Row::Decimals, "Decimals",  R::Number,          S::Number,         DecimalsCommand,          FieldOf<&P::Decimals>(),          {}},
    {Row::Preset,   "Preset",    R::Number,          S::Number,         PresetCommand,            FieldOf<&P::Preset>(),            {}},
    {Row::LimitP,   "Limit_P",   R::Number,          S::Number,         LimitPlusCommand,         FieldOf<&P::LimitPlus>(),         {}},
    {Row::LimitN,   "Limit_N",   R::Number,          S::Number,         LimitMinusCommand,        FieldOf<&P::LimitMinus>(),        {}},
    {Row::Offset,   "Offset",    R::Number,          S::Number,         OffsetCommand,            FieldOf<&P::Offset>(),            {}},
    {Row::EnableIn, "Enable IN", R::Choice,          S::Choice,         EnablePresetInputCommand, FieldOf<&P::EnablePresetInput>(), OffOnCodes},
    {Row::SwVers,   "SW vers.",  R::SoftwareVersion, S::None,           SoftwareVersionCommand,   {},                               {}},
}};
// clang-format on

constexpr bool RulesFollowRowOrder()
{
    for (int i = 0; i < ParameterRowIdCount; ++i)
        if (static_cast<int>(Rules[i].id) != i)
            return false;
    return true;
}
static_assert(RulesFollowRowOrder(), "RuleOf indexes the table by row");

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
    return std::nullopt;
}

RowResult ReadFailed()
{
    return {UnknownValueText, ShapeColor::Unchanged, std::nullopt};
}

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

// A choice that matches no text: reported, painted red, nothing sent, the field untouched.
RowResult InvalidEntry()
{
    StatusLog().Append(InvalidEntryText);
    return SetFailed();
}

RowResult ReadResolution(const RowRule &rule)
{
    if (!rule.command(false))
        return ReadFailed();
    if (ResolutionListFor(DeviceParameters.Type).empty())
        return {}; // the rotary types have no resolution
    if (DeriveResolutionUm(DeviceParameters)) {
        const ResolutionEntry *entry =
            ResolutionEntryFor(DeviceParameters.Type, DeviceParameters.Resolution);
        return Shown(Text(entry->text));
    }
    return Shown(CodeValueText(DeviceParameters.Resolution));
}

RowResult SetResolution(const RowRule &rule, const QString &editorText)
{
    if (ResolutionListFor(DeviceParameters.Type).empty())
        return {}; // the rotary types have no resolution: nothing is sent
    const ResolutionEntry *entry = ResolutionEntryForText(DeviceParameters.Type, editorText);
    if (!entry)
        return InvalidEntry();
    rule.field.store(entry->code);
    if (!rule.command(true))
        return SetFailed();
    DeriveResolutionUm(DeviceParameters);
    return SetSucceeded(Text(entry->text));
}

// Runs the set of a choice row whose field already holds the new code.
RowResult SendChoice(const RowRule &rule, bool coded)
{
    if (!rule.command(true))
        return SetFailed();
    RowResult result =
        SetSucceeded(ChoiceText(rule.codes, rule.field.load(), coded).value_or(UnknownValueText));
    if (rule.set == SetRule::UnitChoice)
        result.positionCaption = PositionCaptionFor(rule.field.load());
    return result;
}

} // namespace

const RowRule &RuleOf(ParameterRowId row)
{
    return Rules[static_cast<std::size_t>(row)];
}

QString CodeValueText(std::int32_t code)
{
    return QStringLiteral("code: ") + NumberText(code);
}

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

RowResult ReadRow(ParameterRowId row)
{
    const RowRule &rule = RuleOf(row);
    switch (rule.read) {
    case ReadRule::Resolution:
        return ReadResolution(rule);
    case ReadRule::UnitChoice:
        if (!rule.command(false))
            return {UnknownValueText, ShapeColor::Unchanged, UnknownPositionCaption};
        if (const auto text = ChoiceText(rule.codes, rule.field.load(), false))
            return {*text, ShapeColor::Unchanged, PositionCaptionFor(rule.field.load())};
        return {};
    default:
        break;
    }

    if (!rule.command(false))
        return ReadFailed();
    if (rule.read == ReadRule::SoftwareVersion)
        return Shown(QString::fromStdString(DeviceParameters.SoftwareVersion));
    const std::int32_t value = rule.field.load();
    switch (rule.read) {
    case ReadRule::Number:
        return Shown(NumberText(value));
    case ReadRule::Choice:
        return Shown(ChoiceText(rule.codes, value, false));
    case ReadRule::CodedChoice:
        return Shown(ChoiceText(rule.codes, value, true));
    case ReadRule::DeviceType:
        if (const char *mnemonic = DeviceTypeMnemonic(value))
            return Shown(QString::fromLatin1(mnemonic));
        return {};
    default:
        return {};
    }
}

RowResult SetRow(ParameterRowId row, const QString &editorText, int formatSelectedIndex)
{
    const RowRule &rule = RuleOf(row);
    switch (rule.set) {
    case SetRule::None:
        return {};
    case SetRule::Number:
        // The value is stored before the command and stays there if the command fails.
        rule.field.store(LeadingNumber(editorText));
        if (!rule.command(true))
            return SetFailed();
        return SetSucceeded(NumberText(rule.field.load()));
    case SetRule::Choice:
    case SetRule::UnitChoice: {
        const auto code = CodeOfText(rule.codes, editorText);
        if (!code)
            return InvalidEntry();
        rule.field.store(*code);
        return SendChoice(rule, false);
    }
    case SetRule::FormatPosition:
        // The list holds two items; their position is the code, whatever their texts.
        if (formatSelectedIndex != 0 && formatSelectedIndex != 1)
            return InvalidEntry();
        rule.field.store(formatSelectedIndex);
        return SendChoice(rule, false);
    case SetRule::Pitch:
        // An unknown text keeps the field, which is sent all the same.
        if (const auto code = CodeOfText(rule.codes, editorText))
            rule.field.store(*code);
        return SendChoice(rule, true);
    case SetRule::Resolution:
        return SetResolution(rule, editorText);
    }
    return {};
}

QString ReadAddress()
{
    if (!AddressCommand(false))
        return AddressFailedText;
    return NumberText(DeviceParameters.Address); // signed 8-bit: 5 is "5", not "05"
}

std::optional<QString> SetAddress(const QString &addressBoxText)
{
    // The frame address is the same number, taken from the box by the command.
    DeviceParameters.Address = static_cast<std::int8_t>(LeadingNumber(addressBoxText) & 0xFF);
    if (!AddressCommand(true))
        return AddressFailedText;
    return std::nullopt;
}
