// The reference profiles of a line (--reference DIR), read once per setup and compared on reload.
#include "gateway/config/reference_profiles.h"

#include "gateway/config/option_reader.h"
#include "gateway/config/options.h"
#include "service/unit_profile.h"

#include <QDir>
#include <algorithm>
#include <memory>

void ReadReferenceOption(OptionReader &reader, GatewayOptions &options)
{
    options.referenceDir = reader.Text("reference");
    options.reference.reset();
    if (options.referenceDir.isEmpty())
        return;
    QString why;
    if (auto profiles = ReadReferenceProfiles(options.referenceDir, &why))
        options.reference =
            std::make_shared<const std::map<std::uint8_t, ReferenceProfile>>(std::move(*profiles));
    else
        reader.Fail("reference", why);
}

bool SameReference(const GatewayOptions &x, const GatewayOptions &y)
{
    if (x.referenceDir != y.referenceDir || !x.reference != !y.reference)
        return false;
    if (!x.reference)
        return true;
    return std::equal(x.reference->begin(), x.reference->end(), y.reference->begin(),
                      y.reference->end(), [](const auto &a, const auto &b) {
                          return a.first == b.first && a.second.file == b.second.file &&
                                 ProfileToJson(a.second.profile) == ProfileToJson(b.second.profile);
                      });
}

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
