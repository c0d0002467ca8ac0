#include "service/parameter_sheet.h"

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
    return {{QStringLiteral("low"), static_cast<qint64>(range.low)},
            {QStringLiteral("high"), static_cast<qint64>(range.high)}};
}

QJsonArray Items(const ParameterInfo &info)
{
    QJsonArray items;
    const auto add = [&items](const ListItem &item, const char *type) {
        QJsonObject entry{{QStringLiteral("code"), item.code}, {QStringLiteral("text"), item.text}};
        if (type)
            entry.insert(QStringLiteral("deviceType"), QString::fromLatin1(type));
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
        row.insert(QStringLiteral("items"), Items(info));
    row.insert(QStringLiteral("field"), Range(FieldRange(info.parameter)));
    row.insert(QStringLiteral("forceable"), limits.forceable);
    QJsonArray types;
    for (int type = M_Sens; type <= E_SSI; ++type)
        if (ParameterDeviceTypes(info) & (1u << type))
            types.append(QString::fromLatin1(DeviceTypeMnemonic(type)));
    row.insert(QStringLiteral("deviceTypes"), types);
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
    const auto close = [&] {
        if (!entries.isEmpty())
            groups.append((groupType.isEmpty() ? QString() : groupType + QStringLiteral(": ")) +
                          entries.join(QStringLiteral(", ")));
        entries.clear();
    };
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("deviceType")).toString();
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

// The columns as text, shared by the Markdown and the plain form.
struct SheetTexts
{
    QString code, caption, kind, unit, values, field, types, why;
};

SheetTexts TextsOf(const QJsonObject &row)
{
    SheetTexts texts;
    texts.code = row.value(QStringLiteral("code")).toString();
    texts.caption = row.value(QStringLiteral("caption")).toString();
    texts.kind = row.value(QStringLiteral("kind")).toString();
    texts.unit = row.value(QStringLiteral("unit")).toString();
    texts.values = row.contains(QStringLiteral("range"))
                       ? RangeText(row.value(QStringLiteral("range")).toObject())
                       : ItemsText(row.value(QStringLiteral("items")).toArray());
    const QString field = RangeText(row.value(QStringLiteral("field")).toObject());
    texts.field = row.value(QStringLiteral("forceable")).toBool()
                      ? field
                      : QStringLiteral("%1, not forced").arg(texts.values);
    QStringList types;
    for (const QJsonValue &type : row.value(QStringLiteral("deviceTypes")).toArray())
        types.append(type.toString());
    texts.types =
        types.size() == E_SSI - M_Sens + 1 ? QStringLiteral("all") : types.join(QLatin1Char(' '));
    texts.why = row.value(QStringLiteral("why")).toString();
    if (texts.why.isEmpty())
        texts.why = row.contains(QStringLiteral("items"))
                        ? QStringLiteral("the entries of the window's list")
                        : QString();
    return texts;
}

} // namespace

QJsonArray ParameterSheetJson()
{
    QJsonArray rows;
    for (const std::string &code : ParameterCodes())
        rows.append(SheetRow(*ParameterOfCode(QString::fromStdString(code))));
    return rows;
}

QString ParameterSheetMarkdown()
{
    QString markdown = QStringLiteral(
        "| Code | Caption | Kind | Unit | Range or items | --force reaches | Device types | Why "
        "|\n|---|---|---|---|---|---|---|---|\n");
    for (const QJsonValue &value : ParameterSheetJson()) {
        const SheetTexts t = TextsOf(value.toObject());
        const QStringList cells{QLatin1Char('`') + t.code + QLatin1Char('`'),
                                t.caption,
                                t.kind,
                                t.unit,
                                t.values,
                                t.field,
                                t.types,
                                t.why};
        markdown +=
            QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    }
    return markdown;
}

QString ParameterSheetText()
{
    QString text;
    for (const QJsonValue &value : ParameterSheetJson()) {
        const SheetTexts t = TextsOf(value.toObject());
        text += QStringLiteral("%1  %2  (%3%4)\n")
                    .arg(t.code, -3)
                    .arg(t.caption, t.kind,
                         t.unit.isEmpty() ? QString() : QStringLiteral(", ") + t.unit);
        text += QStringLiteral("     values: %1\n").arg(t.values);
        text += QStringLiteral("     --force reaches: %1\n").arg(t.field);
        text += QStringLiteral("     device types: %1\n").arg(t.types);
    }
    return text;
}
