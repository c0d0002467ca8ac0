// Reading the INI config file: what Qt's reader lets pass is checked first, then every key and
// section must be the gateway's.
#include "gateway/config/config_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {

constexpr qint64 MaxConfigBytes = 1024 * 1024;

// What Qt's INI reader lets pass silently: a key given twice (the last would win), a NUL
// (the value would end there) or another control character. Empty when the lines are clean.
// `sections` gets the section names in the file's order (Qt gives them sorted).
QString CheckConfigLines(const QByteArray &content, QStringList &sections)
{
    if (content.size() > MaxConfigBytes) // it grew since we looked
        return QStringLiteral("over %1 bytes; a config file is at most that").arg(MaxConfigBytes);
    std::map<QByteArray, int> keyLines;     // by section and key
    std::map<QByteArray, int> sectionLines; // a section given twice would be merged silently
    QByteArray section;
    const QList<QByteArray> lines = content.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        const int number = index + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == 0)
                return QStringLiteral("line %1: a NUL byte").arg(number);
            if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                return QStringLiteral("line %1: a control character (0x%2)")
                    .arg(number)
                    .arg(byte, 2, 16, QLatin1Char('0'));
        }
        // Comments and section names are judged after Qt has read the file.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            section = trimmed.simplified();
            if (section.endsWith(']'))
                sections << QString::fromUtf8(section.mid(1, section.size() - 2)).simplified();
            const auto [first, added] = sectionLines.try_emplace(section, number);
            if (!added)
                return QStringLiteral("line %1: %2 given twice (first on line %3)")
                    .arg(number)
                    .arg(QString::fromUtf8(section))
                    .arg(first->second);
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = trimmed.left(equals).trimmed();
        const auto [first, added] = keyLines.try_emplace(section + '\0' + key, number);
        if (!added)
            return QStringLiteral("line %1: '%2' given twice (first on line %3)")
                .arg(number)
                .arg(QString::fromUtf8(key))
                .arg(first->second);
    }
    return {};
}

// A value with commas (the addresses) comes back as a list.
QString ValueText(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString();
}

// Qt's INI reader takes only ; for a comment: a # line would be read as a key.
QString UnknownKey(const QString &name)
{
    return name.startsWith(QLatin1Char('#'))
               ? QStringLiteral("comments start with ; here, not #: '%1'").arg(name)
               : QStringLiteral("'%1' is no gateway option").arg(name);
}

// One [line NAME] section into `lines`, unless a --line of its name is there already; empty
// when it reads, else why not.
QString ReadLineSection(QSettings &settings, const QString &path, const QString &group,
                        std::vector<GivenLine> &lines)
{
    if (group.startsWith(QLatin1Char('#')))
        return UnknownKey(group);
    const QString name =
        group.startsWith(QStringLiteral("line ")) ? group.mid(5).trimmed() : QString();
    if (name.isEmpty())
        return QStringLiteral("[%1] is no section here: [line NAME] sections hold a line "
                              "each, the rest is NAME = VALUE")
            .arg(group);
    if (const QString why = LineNameProblem(name); !why.isEmpty())
        return QStringLiteral("[%1]: %2").arg(group, why);
    const QString origin = QStringLiteral("%1: [%2]").arg(path, group);
    GivenLine line{name, {}, origin};
    settings.beginGroup(group);
    for (const QString &key : settings.childKeys()) {
        if (!FlagNamed(key) && key != QLatin1String("port"))
            return UnknownKey(key);
        if (!IsLineOption(key))
            return QStringLiteral("[%1]: '%2' is the gateway's, not a line's: give it "
                                  "above the [line] sections")
                .arg(group, key);
        line.options[key.toStdString()] = {ValueText(settings, key),
                                           origin + QLatin1Char(' ') + key};
    }
    settings.endGroup();
    // A --line of this name replaces the section.
    const bool flagged = std::any_of(lines.begin(), lines.end(),
                                     [&](const GivenLine &given) { return given.name == name; });
    if (!flagged)
        lines.push_back(std::move(line));
    return {};
}

} // namespace

bool ReadGatewayConfig(const QString &path, GivenOptions &given, std::vector<GivenLine> &lines,
                       QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    // QSettings reads a missing file as an empty one.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("cannot read it"));
    // A config is a few lines: a huge file is a mistake, and reading it whole would cost its
    // size in memory before saying anything.
    if (info.size() > MaxConfigBytes)
        return fail(QStringLiteral("%1 bytes; a config file is at most %2 bytes")
                        .arg(info.size())
                        .arg(MaxConfigBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QStringList sectionOrder;
    if (const QString why = CheckConfigLines(file.read(MaxConfigBytes + 1), sectionOrder);
        !why.isEmpty())
        return fail(why);
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("not an INI file (NAME = VALUE lines)"));
    for (const QString &key : settings.childKeys()) {
        if (!FlagNamed(key))
            return fail(UnknownKey(key));
        given.try_emplace(key.toStdString(),
                          GivenOption{ValueText(settings, key), path + QStringLiteral(": ") + key});
    }
    QStringList groups = settings.childGroups();
    std::stable_sort(groups.begin(), groups.end(), [&](const QString &a, const QString &b) {
        return sectionOrder.indexOf(a) < sectionOrder.indexOf(b);
    });
    for (const QString &group : groups) {
        if (const QString why = ReadLineSection(settings, path, group, lines); !why.isEmpty())
            return fail(why);
    }
    return true;
}
