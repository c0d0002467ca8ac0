#include "cli/params_command.h"

#include "params/code_tables.h"
#include "params/device_parameters.h"
#include "params/row_rules.h"
#include "service/parameter_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString TypeName(int type)
{
    return QString::fromLatin1(DeviceTypeMnemonic(type));
}

QJsonObject Choice(std::int32_t code, const QString &text)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("text"), text}};
}

// --- one function per column: its JSON value, and its text in the plain table ---

QJsonValue CodeOf(const ParameterInfo &info)
{
    return QString::fromStdString(info.code);
}

// The window's caption of the parameter's row; the address has no row, only its box.
QJsonValue CaptionOf(const ParameterInfo &info)
{
    return info.row ? QString::fromLatin1(RuleOf(*info.row).caption) : QStringLiteral("Address");
}

QJsonValue TypesOf(const ParameterInfo &info)
{
    QJsonArray types;
    for (int type = M_Sens; type <= E_SSI; ++type)
        if (!info.row || RowShownForType(*info.row, type))
            types.append(TypeName(type));
    return types;
}

QString TypesText(const QJsonValue &value)
{
    const QJsonArray types = value.toArray();
    if (types.size() == E_SSI - M_Sens + 1)
        return QStringLiteral("all");
    QStringList names;
    for (const QJsonValue &type : types)
        names.append(type.toString());
    return names.join(QLatin1Char(' '));
}

// The list entries a value may name, each with its code; empty for a plain number. The
// resolution list depends on the device type, so its entries carry their type.
QJsonValue ValuesOf(const ParameterInfo &info)
{
    QJsonArray values;
    if (info.parameter == Parameter::DeviceType) {
        for (int type = M_Sens; type <= E_SSI; ++type)
            values.append(Choice(type, TypeName(type)));
    } else if (info.parameter == Parameter::Resolution) {
        for (int type = M_Sens; type <= E_SSI; ++type)
            for (const ResolutionEntry &entry : ResolutionListFor(type)) {
                QJsonObject choice = Choice(entry.code, Text(entry.text));
                choice.insert(QStringLiteral("type"), TypeName(type));
                values.append(choice);
            }
    } else if (info.row) {
        for (const CodeText &entry : RuleOf(*info.row).codes)
            values.append(Choice(entry.code, Text(entry.text)));
    }
    return values;
}

// "Up (0), Down (1)"; the resolution as "M_Sens: 0.001 (0), ...; M_Incr: ...".
QString ValuesText(const QJsonValue &value)
{
    QStringList groups;
    QString groupType;
    QStringList choices;
    const auto closeGroup = [&] {
        if (!choices.isEmpty())
            groups.append(groupType.isEmpty() ? choices.join(QStringLiteral(", "))
                                              : groupType + QStringLiteral(": ") +
                                                    choices.join(QStringLiteral(", ")));
        choices.clear();
    };
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject choice = entry.toObject();
        const QString type = choice.value(QStringLiteral("type")).toString();
        if (type != groupType) {
            closeGroup();
            groupType = type;
        }
        choices.append(QStringLiteral("%1 (%2)")
                           .arg(choice.value(QStringLiteral("text")).toString())
                           .arg(choice.value(QStringLiteral("code")).toInt()));
    }
    closeGroup();
    return groups.join(QStringLiteral("; "));
}

QString PlainText(const QJsonValue &value)
{
    return value.toString();
}

struct ParamsColumn
{
    const char *key;     // its name in the JSON output
    const char *heading; // its heading in the plain table
    QJsonValue (*value)(const ParameterInfo &);
    QString (*text)(const QJsonValue &);
};

// The table's columns, in order. A new column is one more line here.
const ParamsColumn Columns[] = {
    {"code", "Code", CodeOf, PlainText},
    {"caption", "Caption", CaptionOf, PlainText},
    {"types", "Device types", TypesOf, TypesText},
    {"values", "Values", ValuesOf, ValuesText},
};

} // namespace

int ParamsCommand(const CliContext &context)
{
    std::vector<ParameterInfo> parameters;
    for (const std::string &code : ParameterCodes())
        parameters.push_back(*ParameterOfCode(QString::fromStdString(code)));

    if (context.json) {
        QJsonArray rows;
        for (const ParameterInfo &info : parameters) {
            QJsonObject row;
            for (const ParamsColumn &column : Columns)
                row.insert(QLatin1String(column.key), column.value(info));
            rows.append(row);
        }
        PrintLine(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented)).trimmed());
        return Exit::Ok;
    }

    // Every column but the last is padded to its widest cell.
    std::vector<QStringList> cells(1);
    for (const ParamsColumn &column : Columns)
        cells[0].append(QLatin1String(column.heading));
    for (const ParameterInfo &info : parameters) {
        QStringList line;
        for (const ParamsColumn &column : Columns)
            line.append(column.text(column.value(info)));
        cells.push_back(line);
    }
    const qsizetype columnCount = std::size(Columns);
    for (const QStringList &line : cells) {
        QString text;
        for (qsizetype c = 0; c < columnCount; ++c) {
            qsizetype width = 0;
            for (const QStringList &other : cells)
                width = std::max(width, other[c].size());
            text += c + 1 < columnCount ? line[c].leftJustified(width + 2) : line[c];
        }
        PrintLine(text.trimmed());
    }
    return Exit::Ok;
}
