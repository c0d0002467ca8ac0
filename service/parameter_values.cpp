#include "service/parameter_values.h"

#include "params/code_tables.h"
#include "params/device_parameters.h"
#include "params/row_rules.h"

#include <QStringList>

#include <limits>

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<ParameterRowId> RowOfParameter(Parameter parameter)
{
    for (int i = 0; i < ParameterRowIdCount; ++i) {
        const auto row = static_cast<ParameterRowId>(i);
        const RowRule &rule = RuleOf(row);
        if (rule.read != ReadRule::SoftwareVersion && rule.parameter == parameter)
            return row;
    }
    return std::nullopt;
}

ParameterInfo InfoOf(const ParameterEntry &entry)
{
    return {entry.id, std::string(entry.command.code), RowOfParameter(entry.id)};
}

std::optional<std::int32_t> WholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

QString Choices(CodeTable table)
{
    QStringList texts;
    for (const CodeText &entry : table)
        texts.append(Text(entry.text));
    return texts.join(QStringLiteral(", "));
}

std::optional<std::int32_t> Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<ParameterInfo> ParameterOfCode(const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    for (const ParameterEntry &entry : ParameterTable)
        if (wanted == Text(entry.command.code))
            return InfoOf(entry);
    return std::nullopt;
}

std::vector<std::string> ParameterCodes()
{
    std::vector<std::string> codes;
    for (const ParameterEntry &entry : ParameterTable)
        codes.emplace_back(entry.command.code);
    return codes;
}

std::vector<ParameterInfo> ProfileParameters(int deviceType)
{
    std::vector<ParameterInfo> parameters;
    for (ParameterRowId row : SetAllOrder)
        if (RowShownForType(row, deviceType))
            parameters.push_back(InfoOf(ParameterOf(RuleOf(row).parameter)));
    return parameters;
}

bool IsListParameter(const ParameterInfo &info)
{
    if (info.parameter == Parameter::DeviceType || info.parameter == Parameter::Resolution)
        return true;
    return info.row && !RuleOf(*info.row).codes.empty();
}

std::optional<int> DeviceTypeOfText(const QString &text)
{
    for (int type = M_Sens; type <= E_SSI; ++type)
        if (text.trimmed().compare(QString::fromLatin1(DeviceTypeMnemonic(type)),
                                   Qt::CaseInsensitive) == 0)
            return type;
    const auto number = WholeNumber(text);
    if (number && *number >= M_Sens && *number <= E_SSI)
        return *number;
    return std::nullopt;
}

std::optional<std::int32_t> ParseParameterValue(const ParameterInfo &info, int deviceType,
                                                const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    if (info.parameter == Parameter::DeviceType) {
        if (const auto type = DeviceTypeOfText(trimmed))
            return *type;
        return Fail(error, QStringLiteral("must be one of M_Sens, M_Incr, M_1Vpp, M_SSI, E_Incr, "
                                          "E_1Vpp, E_SSI (or 0..6)"));
    }
    if (info.parameter == Parameter::Resolution) {
        const auto list = ResolutionListFor(deviceType);
        if (list.empty())
            return Fail(error, QStringLiteral("this device type has no resolution"));
        QStringList texts;
        for (const ResolutionEntry &entry : list) {
            if (trimmed == Text(entry.text))
                return entry.code;
            texts.append(Text(entry.text));
        }
        return Fail(error, QStringLiteral("must be one of ") + texts.join(QStringLiteral(", ")));
    }
    if (IsListParameter(info)) {
        const CodeTable codes = RuleOf(*info.row).codes;
        for (const CodeText &entry : codes)
            if (trimmed.compare(Text(entry.text), Qt::CaseInsensitive) == 0)
                return entry.code;
        const auto number = WholeNumber(trimmed);
        if (number && TextOfCode(codes, *number))
            return *number;
        return Fail(error, QStringLiteral("must be one of ") + Choices(codes));
    }
    const auto number = WholeNumber(trimmed);
    if (!number)
        return Fail(error, QStringLiteral("must be a whole number"));
    if (info.parameter == Parameter::Address && (*number < 0 || *number > 31))
        return Fail(error, QStringLiteral("out of range 0..31"));
    if (ParameterOf(info.parameter).command.layout == DataLayout::Bits8 &&
        (*number < 0 || *number > 255))
        return Fail(error, QStringLiteral("out of range 0..255 (one byte)"));
    return *number;
}

QString ParameterValueText(const ParameterInfo &info, int deviceType, std::int32_t value)
{
    if (info.parameter == Parameter::DeviceType) {
        if (const char *mnemonic = DeviceTypeMnemonic(value))
            return QString::fromLatin1(mnemonic);
    } else if (info.parameter == Parameter::Resolution) {
        if (const ResolutionEntry *entry = ResolutionEntryFor(deviceType, value))
            return Text(entry->text);
    } else if (IsListParameter(info)) {
        if (const auto text = TextOfCode(RuleOf(*info.row).codes, value))
            return Text(*text);
    }
    return QString::number(value);
}
