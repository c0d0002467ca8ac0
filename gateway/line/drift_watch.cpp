#include "gateway/line/drift_watch.h"

#include <set>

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
