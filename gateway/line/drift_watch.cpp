#include "gateway/line/drift_watch.h"

#include <QDir>
#include <set>

std::optional<std::map<std::uint8_t, ReferenceProfile>> ReadReferenceProfiles(const QString &dir,
                                                                              QString *error)
{
    const QDir folder(dir);
    if (!folder.exists()) {
        if (error)
            *error = QStringLiteral("%1: no such folder").arg(dir);
        return std::nullopt;
    }
    std::map<std::uint8_t, ReferenceProfile> profiles;
    const QStringList names =
        folder.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        QString why;
        std::optional<UnitProfile> profile = ReadProfileFile(folder.filePath(name), &why);
        if (!profile) {
            if (error)
                *error = why;
            return std::nullopt;
        }
        const auto address = static_cast<std::uint8_t>(profile->address);
        if (const auto taken = profiles.find(address); taken != profiles.end()) {
            if (error)
                *error = QStringLiteral("%1: a second profile for address %2 (the first: %3)")
                             .arg(folder.filePath(name))
                             .arg(address)
                             .arg(taken->second.file);
            return std::nullopt;
        }
        profiles[address] = {name, std::move(*profile)};
    }
    return profiles;
}

namespace {

using Differences = std::map<QString, const ProfileDifference *>;

Differences ByCode(const std::vector<ProfileDifference> &differences)
{
    Differences byCode;
    for (const ProfileDifference &difference : differences)
        byCode[QString::fromStdString(difference.info.code)] = &difference;
    return byCode;
}

// What the unit held for `code` at a look: its own value where it differed, else the reference's.
std::optional<QString> HeldAt(const Differences &look, const Differences &other,
                              const QString &code)
{
    if (const auto found = look.find(code); found != look.end())
        return found->second->unitText;
    if (const auto found = other.find(code); found != other.end())
        return found->second->fileText;
    return std::nullopt;
}

} // namespace

std::vector<DriftChange> DriftChanges(const std::vector<ProfileDifference> &last,
                                      const std::vector<ProfileDifference> &now)
{
    const Differences before = ByCode(last);
    const Differences after = ByCode(now);
    const QString type = QStringLiteral("DEV");
    std::vector<DriftChange> changes;
    const auto compare = [&](const QString &code) {
        const std::optional<QString> was = HeldAt(before, after, code);
        const std::optional<QString> is = HeldAt(after, before, code);
        if (was && is && *was != *is)
            changes.push_back({code, *was, *is});
    };
    if (before.count(type) || after.count(type)) {
        compare(type);
        return changes;
    }
    std::set<QString> codes;
    for (const auto &[code, difference] : before)
        codes.insert(code);
    for (const auto &[code, difference] : after)
        codes.insert(code);
    for (const QString &code : codes)
        compare(code);
    return changes;
}
