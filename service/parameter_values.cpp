#include "service/parameter_values.h"

#include "params/code_tables.h"
#include "params/device_parameters.h"

#include <QStringList>

#include <limits>

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

ParameterInfo InfoOf(const ParameterEntry &entry)
{
    return {entry.id, std::string(entry.command.code)};
}

// A whole number as written, wider than any field so that a too-big value is told as such.
std::optional<qint64> WholeNumber(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed, so 010 is ten and 0x10 is refused, as are 12.5, empty text and a number
    // past 64 bits.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString RangeText(ValueRange range)
{
    return QStringLiteral("%1..%2").arg(range.low).arg(range.high);
}

std::optional<std::int32_t> Fail(QString *error, const QString &why)
{
    // A caller that does not want the reason may pass a null error.
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<ParameterInfo> ParameterOfCode(const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    for (const ParameterEntry &entry : ParameterCatalogue)
        if (wanted == Text(entry.command.code))
            return InfoOf(entry);
    return std::nullopt;
}

std::vector<std::string> ParameterCodes()
{
    std::vector<std::string> codes;
    for (const ParameterEntry &entry : ParameterCatalogue)
        codes.emplace_back(entry.command.code);
    return codes;
}

std::vector<ParameterInfo> ProfileParameters(int deviceType)
{
    std::vector<ParameterInfo> parameters;
    for (Parameter parameter : ParameterSetOrder)
        if (DeviceTypeHas(deviceType, parameter))
            parameters.push_back(InfoOf(ParameterOf(parameter)));
    return parameters;
}

bool TypeHasParameter(const ParameterInfo &info, int deviceType)
{
    return DeviceTypeHas(deviceType, info.parameter);
}

bool IsListParameter(const ParameterInfo &info)
{
    return LimitsOf(info.parameter).kind == ValueKind::List;
}

QString ParameterCaption(const ParameterInfo &info)
{
    return QString::fromLatin1(ParameterOf(info.parameter).caption);
}

std::vector<ListItem> ListItems(const ParameterInfo &info, int deviceType)
{
    std::vector<ListItem> items;
    for (const CodeText &entry : ListEntries(info.parameter, deviceType))
        items.push_back({entry.code, Text(entry.text)});
    return items;
}

std::optional<int> DeviceTypeOfText(const QString &text)
{
    // Names are tried before numbers; the range check below then keeps the narrowing to int exact.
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
                                                const QString &text, QString *error, bool force)
{
    const QString trimmed = text.trimmed();
    const ParameterLimits &limits = LimitsOf(info.parameter);
    const ValueRange field = FieldRange(info.parameter);
    const auto number = WholeNumber(trimmed);
    // What --force would still send: a value outside the meaning that the field carries whole.
    const bool forceable = number && limits.forceable && field.Holds(*number);
    if (limits.kind == ValueKind::List) {
        const std::vector<ListItem> items = ListItems(info, deviceType);
        // Texts first: a pitch or resolution text ("1") may also be another entry's code.
        for (const ListItem &item : items)
            if (trimmed.compare(item.text, Qt::CaseInsensitive) == 0)
                return item.code;
        // Codes count only when no text matched: with entries "1" of code 3 and "0.5" of code 1,
        // the input 1 gives 3.
        for (const ListItem &item : items)
            if (number && *number == item.code)
                return item.code;
        if (force && forceable)
            return static_cast<std::int32_t>(*number);
        QString why;
        if (items.empty()) {
            why = QStringLiteral("%1 has no such list")
                      .arg(QString::fromLatin1(
                          DeviceTypeMnemonic(deviceType) ? DeviceTypeMnemonic(deviceType) : "?"));
        } else {
            QStringList texts;
            for (const ListItem &item : items)
                texts.append(item.text);
            why = QStringLiteral("must be one of ") + texts.join(QStringLiteral(", "));
        }
        // With force on, a forceable code has already returned above, so this hint appears only
        // without it.
        if (forceable)
            why += QStringLiteral(" (--force sends code %1 anyway)").arg(*number);
        return Fail(error, why);
    }
    if (!number)
        return Fail(error, QStringLiteral("must be a whole number"));
    // With a meaning of 1..100 and a forceable field of 0..255, 50 passes; 200 passes only with
    // force and otherwise gets the hint; 300 fails either way, quoting 0..255 with force and
    // 1..100 without.
    if (limits.meaning.Holds(*number) || (force && forceable))
        return static_cast<std::int32_t>(*number);
    // Forced, the limit is what the field carries.
    if (force && limits.forceable)
        return Fail(error, QStringLiteral("out of range ") + RangeText(field) +
                               QStringLiteral(", even with --force"));
    QString why = QStringLiteral("out of range ") + RangeText(limits.meaning);
    if (forceable)
        why += QStringLiteral(" (--force sends it anyway)");
    return Fail(error, why);
}

QString ParameterValueText(const ParameterInfo &info, int deviceType, std::int32_t value)
{
    if (const auto text = TextOfCode(ListEntries(info.parameter, deviceType), value))
        return Text(*text);
    return QString::number(value);
}
