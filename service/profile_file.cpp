#include "service/unit_profile.h"

#include "params/device_parameters.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

// The profile file: its JSON, and the checks a file passes before anything is sent.

namespace {

const QString FormatName = QStringLiteral("px550-unit-profile");
constexpr int FormatVersion = 1;

// The first key that appears twice in one object, by its path ("parameters.PPR"); empty when
// none does. QJsonDocument silently keeps one of them. `json` has parsed already.
QString DuplicateKey(const QByteArray &json)
{
    // One open object or array. The stack of levels mirrors the nesting at the scan position, so
    // its last entry is the innermost one.
    struct Level
    {
        bool object = false;
        QString path; // of the object or array itself
        QSet<QString> keys;
        // True from an object's opening brace or a comma until its next key has been read. Keys
        // and text values both start with a quote, and this tells them apart.
        bool expectKey = false;
        QString lastKey; // path of the last key, for a value that opens a level
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i;
            // Runs to the closing quote. A backslash takes the next character with it, so \" does
            // not end the string, and brackets or commas inside a string never reach the branches
            // below.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (levels.empty() || !levels.back().object || !levels.back().expectKey)
                continue; // a text value
            Level &level = levels.back();
            // Decoded, so that an escaped spelling of a key is the same key.
            const QString key =
                QJsonDocument::fromJson('[' + json.mid(start, i - start + 1) + ']')[0].toString();
            // Key PPR in the level "parameters" gives parameters.PPR; at the top level the path is
            // the key alone.
            const QString path = level.path.isEmpty() ? key : level.path + QLatin1Char('.') + key;
            if (level.keys.contains(key))
                return path;
            level.keys.insert(key);
            level.expectKey = false;
            level.lastKey = path;
        } else if (c == '{' || c == '[') {
            Level next;
            next.object = c == '{';
            next.expectKey = next.object;
            // A level in an object takes the path of the key it belongs to; one in an array takes
            // the array's path, without an index. In {"a":[{"b":1}]} the inner key is therefore
            // a.b.
            if (!levels.empty())
                next.path = levels.back().object ? levels.back().lastKey : levels.back().path;
            levels.push_back(next);
        } else if (c == '}' || c == ']') {
            // The text has parsed, so its brackets balance and there is a level to close.
            levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            // In an object the string after a comma is a key; in an array it is a value, so arrays
            // leave the flag alone.
            levels.back().expectKey = true;
        }
    }
    return {};
}

// Where a key or a text holds a control character (a NUL would cut every message that shows
// it): the path and the character, or empty.
QString ControlCharacterIn(const QJsonValue &value, const QString &path)
{
    // Gives the first control character as U+ with four hex digits, or an empty text. Tabs and
    // line breaks count too: a tab reads U+0009.
    const auto controlIn = [](const QString &text) -> QString {
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return {};
    };
    if (value.isString()) {
        const QString found = controlIn(value.toString());
        return found.isEmpty() ? found
                               : QStringLiteral("key \"%1\": a control character (%2) in the text")
                                     .arg(path, found);
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Elements are reported under the array's path, without their index.
        for (qsizetype i = 0; i < array.size(); ++i)
            if (QString found = ControlCharacterIn(array[i], path); !found.isEmpty())
                return found;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The key is checked before it becomes part of a path. The message names the parent
            // instead, so it never carries the control character it reports.
            if (const QString found = controlIn(it.key()); !found.isEmpty())
                return QStringLiteral("a key under \"%1\" holds a control character (%2)")
                    .arg(path.isEmpty() ? QStringLiteral("(top)") : path, found);
            const QString inner = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            if (QString found = ControlCharacterIn(it.value(), inner); !found.isEmpty())
                return found;
        }
    }
    return {};
}

// The document's root object, a profile of a format this program knows; none with `why`.
std::optional<QJsonObject> ProfileRoot(const QByteArray &json, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<QJsonObject> {
        *why = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = static_cast<int>(json.left(parseError.offset).count('\n')) + 1;
        return fail(QStringLiteral("line %1: %2").arg(line).arg(parseError.errorString()));
    }
    if (!document.isObject())
        return fail(QStringLiteral("a profile is a JSON object"));
    if (const QString key = DuplicateKey(json); !key.isEmpty())
        return fail(QStringLiteral("key \"%1\" appears twice").arg(key));
    if (const QString found = ControlCharacterIn(document.object(), {}); !found.isEmpty())
        return fail(found);
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName)
        return fail(QStringLiteral("key \"format\": not \"%1\"").arg(FormatName));
    if (root.value(QStringLiteral("formatVersion")).toInt(-1) != FormatVersion)
        return fail(QStringLiteral("key \"formatVersion\": only %1 is known").arg(FormatVersion));
    return root;
}

// The keys before the values: who wrote the profile, when, from which unit and its type. Empty
// when they are right, else why not.
QString ReadHeader(const QJsonObject &root, UnitProfile &profile)
{
    profile.tool = root.value(QStringLiteral("tool")).toString();
    profile.time = root.value(QStringLiteral("time")).toString();
    profile.softwareVersion = root.value(QStringLiteral("softwareVersion")).toString();
    const QJsonValue address = root.value(QStringLiteral("address"));
    if (!address.isDouble() || address.toDouble() != address.toInt() || address.toInt() < 0 ||
        address.toInt() > 31)
        return QStringLiteral("key \"address\": a whole number 0..31");
    profile.address = address.toInt();
    const auto type = DeviceTypeOfText(root.value(QStringLiteral("deviceType")).toString());
    if (!type)
        return QStringLiteral("key \"deviceType\": one of M_Sens, M_Incr, M_1Vpp, M_SSI, "
                              "E_Incr, E_1Vpp, E_SSI");
    profile.deviceType = *type;
    return {};
}

// Every key of "parameters" is the exact code of a parameter that `deviceType` has; empty when
// so, else the first that is not.
QString CheckParameterCodes(const QJsonObject &parameters, int deviceType,
                            const std::vector<ParameterInfo> &wanted)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString key = QStringLiteral("parameters.") + it.key();
        const auto info = ParameterOfCode(it.key());
        if (!info)
            return QStringLiteral("key \"%1\": unknown parameter code").arg(key);
        // Read by the exact code below: another spelling would be dropped without a word.
        if (QString::fromStdString(info->code) != it.key())
            return QStringLiteral("key \"%1\": write the code as %2")
                .arg(key, QString::fromStdString(info->code));
        const bool ofType = std::any_of(wanted.begin(), wanted.end(), [&](const ParameterInfo &w) {
            return w.parameter == info->parameter;
        });
        if (!ofType)
            return QStringLiteral("key \"%1\": %2 has no such parameter")
                .arg(key, QString::fromLatin1(DeviceTypeMnemonic(deviceType)));
    }
    return {};
}

// One parameter's value, a whole number or a text, as the unit holds it; none with `why`.
std::optional<std::int32_t> ParameterValueOf(const ParameterInfo &info, const QJsonValue &value,
                                             int deviceType, bool force, QString *why)
{
    const QString code = QString::fromStdString(info.code);
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger()))
        text = QString::number(value.toInteger());
    else if (value.isDouble()) {
        *why =
            QStringLiteral("key \"parameters.%1\": %2 is not a whole number")
                .arg(code, QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
        return std::nullopt;
    } else {
        *why = QStringLiteral("key \"parameters.%1\": a whole number or a text").arg(code);
        return std::nullopt;
    }
    QString reason;
    const auto parsed = ParseParameterValue(info, deviceType, text, &reason, force);
    if (!parsed)
        *why = QStringLiteral("key \"parameters.%1\": \"%2\" %3").arg(code, text, reason);
    return parsed;
}

// The values of "parameters", in set-all order whatever the file's order; empty when all of
// them are right, else why not.
QString ReadParameters(const QJsonValue &parametersValue, bool force, UnitProfile &profile)
{
    if (!parametersValue.isObject())
        return QStringLiteral("key \"parameters\": an object of CODE: value");
    const QJsonObject parameters = parametersValue.toObject();
    const std::vector<ParameterInfo> wanted = ProfileParameters(profile.deviceType);
    if (const QString why = CheckParameterCodes(parameters, profile.deviceType, wanted);
        !why.isEmpty())
        return why;
    for (const ParameterInfo &info : wanted) {
        const QString code = QString::fromStdString(info.code);
        if (!parameters.contains(code))
            continue; // a partial profile sets what it has
        QString why;
        const auto value =
            ParameterValueOf(info, parameters.value(code), profile.deviceType, force, &why);
        if (!value)
            return why;
        profile.parameters.push_back({info, *value});
    }
    return {};
}

} // namespace

// List values are written as texts and the others as numbers, the two forms ProfileFromJson
// accepts. QJsonObject sorts its keys, so the set-all order is lost in the file and has to be
// restored on reading.
QByteArray ProfileToJson(const UnitProfile &profile)
{
    QJsonObject parameters;
    for (const ProfileValue &entry : profile.parameters) {
        const QString key = QString::fromStdString(entry.info.code);
        if (IsListParameter(entry.info))
            parameters.insert(key, ParameterValueText(entry.info, profile.deviceType, entry.value));
        else
            parameters.insert(key, entry.value);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatName);
    root.insert(QStringLiteral("formatVersion"), FormatVersion);
    root.insert(QStringLiteral("tool"), profile.tool);
    root.insert(QStringLiteral("time"), profile.time);
    root.insert(QStringLiteral("address"), profile.address);
    root.insert(QStringLiteral("deviceType"),
                QString::fromLatin1(DeviceTypeMnemonic(profile.deviceType)));
    root.insert(QStringLiteral("softwareVersion"), profile.softwareVersion);
    root.insert(QStringLiteral("parameters"), parameters);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<UnitProfile> ProfileFromJson(const QByteArray &json, QString *error, bool force)
{
    QString why;
    UnitProfile profile;
    const std::optional<QJsonObject> root = ProfileRoot(json, &why);
    if (root) {
        why = ReadHeader(*root, profile);
        if (why.isEmpty())
            why = ReadParameters(root->value(QStringLiteral("parameters")), force, profile);
    }
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return profile;
}

std::optional<UnitProfile> ReadProfileFile(const QString &path, QString *error, bool force)
{
    const auto fail = [&](const QString &why) -> std::optional<UnitProfile> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    // Looked at before it is opened: opening a FIFO with no writer would wait for ever.
    const QFileInfo info(path);
    if (info.exists() && info.isDir())
        return fail(QStringLiteral("is a directory, not a profile file"));
    // A missing path is not a file either; the exists() test leaves that case to open(), whose
    // error text tells the reason.
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("not a regular file (a device, a FIFO or a socket)"));
    const QString tooBig =
        QStringLiteral("too big for a profile (at most %1 bytes)").arg(MaxProfileFileBytes);
    if (info.size() > MaxProfileFileBytes)
        return fail(tooBig);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // It may have grown since.
    const QByteArray bytes = file.read(MaxProfileFileBytes + 1);
    // One byte more than the limit was asked for. Getting it proves the file too big without
    // reading the rest.
    if (bytes.size() > MaxProfileFileBytes)
        return fail(tooBig);
    // read() cannot report an error itself: an empty result may be an empty file or a failed read,
    // so the file's error state decides.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    QString why;
    auto profile = ProfileFromJson(bytes, &why, force);
    if (!profile)
        return fail(why);
    return profile;
}
