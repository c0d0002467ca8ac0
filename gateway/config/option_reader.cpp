// Reading one option as given: a number in its range, a yes or no, a file that can be read.
#include "gateway/config/option_reader.h"

#include <QFileInfo>
#include <QStringList>

const GivenOption *OptionReader::Find(const char *name) const
{
    const auto found = given_.find(name);
    return found == given_.end() ? nullptr : &found->second;
}

QString OptionReader::Text(const char *name) const
{
    const GivenOption *option = Find(name);
    return option ? option->text.trimmed() : QString();
}

void OptionReader::Fail(const char *name, const QString &why)
{
    if (!error_.isEmpty())
        return;
    const GivenOption *option = Find(name);
    error_ = QStringLiteral("%1: %2").arg(
        option ? option->origin : QStringLiteral("--") + QLatin1String(name), why);
}

int OptionReader::Number(const char *name, int low, int high, int fallback, const char *unit)
{
    const QString text = Text(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        Fail(name, QStringLiteral("%1 to %2%3, not '%4'")
                       .arg(low)
                       .arg(high)
                       .arg(QString::fromLatin1(unit), text));
        return fallback;
    }
    return value;
}

bool OptionReader::Flag(const char *name)
{
    const QString text = Text(name).toLower();
    if (text.isEmpty())
        return false;
    static const QStringList yes{"true", "yes", "on", "1"};
    static const QStringList no{"false", "no", "off", "0"};
    if (yes.contains(text))
        return true;
    if (!no.contains(text))
        Fail(name, QStringLiteral("true or false, not '%1'").arg(Text(name)));
    return false;
}

std::string OptionReader::ReadableFile(const char *name)
{
    const QString path = Text(name);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        Fail(name, QStringLiteral("cannot read %1").arg(path));
    return path.toStdString();
}
