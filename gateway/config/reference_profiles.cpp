// The reference profiles of a line (--reference DIR), read once per setup and compared on reload.
#include "gateway/config/reference_profiles.h"

#include "gateway/line/drift_watch.h"
#include "service/unit_profile.h"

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
