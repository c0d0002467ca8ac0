#include "service/parameter_sheet.h"

#include "params/parameter_catalogue.h"
#include "service/parameter_values.h"

#include <QJsonObject>
#include <QStringList>

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonObject Range(ValueRange range)
{
    // The qint64 casts select QJsonValue's integer form, which RangeText reads back whole with
    // toInteger.
    return {{QStringLiteral("low"), static_cast<qint64>(range.low)},
            {QStringLiteral("high"), static_cast<qint64>(range.high)}};
}

// A resolution code has a meaning only together with a device type, so that parameter lists the
// entries type by type and tags them. Other lists do not depend on the type, and M_Sens just fills
// the argument.
QJsonArray Items(const ParameterInfo &info)
{
    QJsonArray items;
    const auto add = [&items](const ListItem &item, const char *type) {
        QJsonObject entry{{QStringLiteral("code"), item.code}, {QStringLiteral("text"), item.text}};
        if (type)
            entry.insert(QStringLiteral("type"), QString::fromLatin1(type));
        items.append(entry);
    };
    if (info.parameter == Parameter::Resolution) {
        for (int type = M_Sens; type <= E_SSI; ++type)
            for (const ListItem &item : ListItems(info, type))
                add(item, DeviceTypeMnemonic(type));
    } else {
        for (const ListItem &item : ListItems(info, M_Sens))
            add(item, nullptr);
    }
    return items;
}

QJsonObject SheetRow(const ParameterInfo &info)
{
    const ParameterLimits &limits = LimitsOf(info.parameter);
    const bool number = limits.kind == ValueKind::Number;
    QJsonObject row;
    row.insert(QStringLiteral("code"), QString::fromStdString(info.code));
    row.insert(QStringLiteral("caption"), ParameterCaption(info));
    row.insert(QStringLiteral("kind"), number ? QStringLiteral("number") : QStringLiteral("list"));
    row.insert(QStringLiteral("unit"), Text(limits.unit));
    if (number)
        row.insert(QStringLiteral("range"), Range(limits.meaning));
    else
        row.insert(QStringLiteral("values"), Items(info));
    row.insert(QStringLiteral("field"), Range(FieldRange(info.parameter)));
    row.insert(QStringLiteral("forceable"), limits.forceable);
    QJsonArray types;
    for (int type = M_Sens; type <= E_SSI; ++type)
        if (HasDeviceType(ParameterOf(info.parameter).types, type))
            types.append(QString::fromLatin1(DeviceTypeMnemonic(type)));
    row.insert(QStringLiteral("types"), types);
    row.insert(QStringLiteral("why"), Text(limits.why));
    return row;
}

QString RangeText(const QJsonObject &range)
{
    return QStringLiteral("%1..%2")
        .arg(range.value(QStringLiteral("low")).toInteger())
        .arg(range.value(QStringLiteral("high")).toInteger());
}

// "Up (0), Down (1)"; the resolution as "M_Sens: 0.001 (0), ...; M_Incr: ...".
QString ItemsText(const QJsonArray &items)
{
    QStringList groups;
    QStringList entries;
    QString groupType;
    // Ends the current group: joins its entries, puts the type in front when there is one, and
    // clears them for the next. Without entries it adds nothing, which covers the first type
    // change and an empty list.
    const auto close = [&] {
        if (!entries.isEmpty())
            groups.append((groupType.isEmpty() ? QString() : groupType + QStringLiteral(": ")) +
                          entries.join(QStringLiteral(", ")));
        entries.clear();
    };
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        // Entries of one type have to be adjacent, as Items writes them, or the type would head
        // several groups. Items without a type match the empty groupType and stay in one
        // unlabelled group.
        if (type != groupType) {
            close();
            groupType = type;
        }
        entries.append(QStringLiteral("%1 (%2)")
                           .arg(item.value(QStringLiteral("text")).toString())
                           .arg(item.value(QStringLiteral("code")).toInt()));
    }
    close();
    return groups.join(QStringLiteral("; "));
}

ParameterSheetLine LineOf(const QJsonObject &row)
{
    ParameterSheetLine line;
    line.code = row.value(QStringLiteral("code")).toString();
    line.caption = row.value(QStringLiteral("caption")).toString();
    line.kind = row.value(QStringLiteral("kind")).toString();
    line.unit = row.value(QStringLiteral("unit")).toString();
    const bool number = row.contains(QStringLiteral("range"));
    line.values = number ? RangeText(row.value(QStringLiteral("range")).toObject())
                         : ItemsText(row.value(QStringLiteral("values")).toArray());
    // A forceable parameter shows its field's range, such as 0..255; any other repeats its values,
    // as in "Up (0), Down (1), not forced".
    line.force = row.value(QStringLiteral("forceable")).toBool()
                     ? RangeText(row.value(QStringLiteral("field")).toObject())
                     : QStringLiteral("%1, not forced").arg(line.values);
    QStringList types;
    for (const QJsonValue &type : row.value(QStringLiteral("types")).toArray())
        types.append(type.toString());
    // The difference of the enumerators plus one is the number of device types, so a full list
    // becomes "all".
    line.types =
        types.size() == E_SSI - M_Sens + 1 ? QStringLiteral("all") : types.join(QLatin1Char(' '));
    line.why = row.value(QStringLiteral("why")).toString();
    if (line.why.isEmpty() && !number)
        line.why = QStringLiteral("the entries of the window's list");
    return line;
}

} // namespace

QJsonArray ParameterSheetJson()
{
    QJsonArray rows;
    // The codes come from the table that ParameterOfCode searches, so the result is dereferenced
    // directly. This needs the table's codes in upper case without outer blanks, because the
    // lookup trims and upper-cases its argument.
    for (const std::string &code : ParameterCodes())
        rows.append(SheetRow(*ParameterOfCode(QString::fromStdString(code))));
    return rows;
}

std::vector<ParameterSheetLine> ParameterSheetLines()
{
    std::vector<ParameterSheetLine> lines;
    for (const QJsonValue &row : ParameterSheetJson())
        lines.push_back(LineOf(row.toObject()));
    return lines;
}

QString ParameterSheetMarkdown()
{
    QString markdown = QStringLiteral(
        "| Code | Caption | Kind | Unit | Range or items | --force reaches | Device types | Why "
        "|\n|---|---|---|---|---|---|---|---|\n");
    for (const ParameterSheetLine &t : ParameterSheetLines()) {
        // The order has to follow the header's eight columns.
        const QStringList cells{QLatin1Char('`') + t.code + QLatin1Char('`'),
                                t.caption,
                                t.kind,
                                t.unit,
                                t.values,
                                t.force,
                                t.types,
                                t.why};
        markdown +=
            QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    return markdown;
}
