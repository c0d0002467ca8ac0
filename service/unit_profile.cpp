#include "service/unit_profile.h"

#include "params/device_parameters.h"
#include "params/parameter_client.h"

#include "service/verified_set.h"

#include <QDateTime>
#include <algorithm>

// A profile against the unit: reading it, comparing it, applying it.

namespace {

// Returns false so that a caller can store the failure and return in one statement; `out` may be
// null.
bool Fail(UnitFailure *out, const UnitFailure &failure)
{
    if (out)
        *out = failure;
    return false;
}

bool ReadParameter(ParameterClient &client, std::uint8_t address, const ParameterInfo &info,
                   std::int32_t &value, UnitFailure *failure)
{
    const ParameterReply reply = client.Read(info.parameter, address);
    if (!reply)
        return Fail(failure,
                    UnitFailureOf(reply.exchange, address, QString::fromStdString(info.code)));
    value = reply.value;
    return true;
}

// A type without a known mnemonic counts as a failure too, so on true the type is one the program
// knows. On false `type` is left as it was.
bool ReadDeviceType(ParameterClient &client, std::uint8_t address, int &type, UnitFailure *failure)
{
    const UnitIdentity identity = ReadUnitIdentity(client, address, IdentityParts::Type);
    if (identity.failed)
        return Fail(failure, identity.failure);
    type = identity.deviceType;
    return true;
}

ApplyStep StepOf(const ParameterInfo &info, const QString &fileText, const QString &unitText)
{
    ApplyStep step;
    step.info = info;
    step.fileText = fileText;
    step.unitText = unitText;
    return step;
}

// Relies on the code DEV being in the parameter table, since ParameterOfCode gives none for an
// unknown code.
ParameterInfo DeviceTypeInfo()
{
    return *ParameterOfCode(QStringLiteral("DEV"));
}

} // namespace

std::optional<UnitProfile> ReadUnitProfile(ParameterClient &client, std::uint8_t address,
                                           const QString &tool, UnitFailure *failure)
{
    UnitProfile profile;
    profile.tool = tool;
    profile.address = address;
    const UnitIdentity identity = ReadUnitIdentity(client, address, IdentityParts::TypeAndVersion);
    // A failed version read ends it as well: no profile is made without the software version.
    if (identity.failed) {
        Fail(failure, identity.failure);
        return std::nullopt;
    }
    profile.deviceType = identity.deviceType;
    profile.softwareVersion = identity.softwareVersion;
    for (const ParameterInfo &info : ProfileParameters(profile.deviceType)) {
        std::int32_t value = 0;
        // One failed read drops everything read so far, so a returned profile holds every
        // parameter of its type.
        if (!ReadParameter(client, address, info, value, failure))
            return std::nullopt;
        profile.parameters.push_back({info, value});
    }
    profile.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return profile;
}

std::optional<std::vector<ProfileDifference>> DiffProfile(ParameterClient &client,
                                                          std::uint8_t address,
                                                          const UnitProfile &profile,
                                                          UnitFailure *failure)
{
    std::vector<ProfileDifference> differences;
    int unitType = 0;
    if (!ReadDeviceType(client, address, unitType, failure))
        return std::nullopt;
    const ParameterInfo typeInfo = DeviceTypeInfo();
    if (unitType != profile.deviceType) {
        // The profile's text comes first and the unit's second, as in the differences below.
        differences.push_back({typeInfo, ParameterValueText(typeInfo, 0, profile.deviceType),
                               ParameterValueText(typeInfo, 0, unitType)});
        return differences; // the other parameters mean other things under another type
    }
    for (const ProfileValue &entry : profile.parameters) {
        std::int32_t value = 0;
        if (!ReadParameter(client, address, entry.info, value, failure))
            return std::nullopt;
        // Compared as numbers; the texts are made just for the values that differ.
        if (value != entry.value)
            differences.push_back({entry.info,
                                   ParameterValueText(entry.info, unitType, entry.value),
                                   ParameterValueText(entry.info, unitType, value)});
    }
    return differences;
}

// With none of the flags set and no steps, as for a profile without parameters, this is true.
bool ApplyReport::Succeeded() const
{
    if (refused || addressTaken || interrupted || failure)
        return false;
    // A dry run's step that would set something counts as a difference.
    return std::all_of(steps.begin(), steps.end(),
                       [](const ApplyStep &step) { return step.verified; });
}

namespace {

// One apply on one unit: each step sets, reads back and compares through SetAndVerify.
class ProfileApply
{
public:
    ProfileApply(ParameterClient &client, std::uint8_t address, const UnitProfile &profile,
                 const ApplyOptions &options)
        : client_(client)
        , address_(address)
        , profile_(profile)
        , options_(options)
    {
    }

    std::optional<ApplyReport> Run(UnitFailure *failure)
    {
        if (options_.setAddress && profile_.address != address_ && Chosen("ADR") &&
            !options_.force && AddressTaken())
            return report_;
        int unitType = 0;
        if (!ReadDeviceType(client_, address_, unitType, failure))
            return std::nullopt;
        if (unitType != profile_.deviceType && !(options_.typeToo && Chosen("DEV"))) {
            Refuse(unitType);
            return report_;
        }
        if (unitType != profile_.deviceType && !ApplyDeviceType(unitType))
            return report_; // the parameters would mean other things under the old type
        // What the unit holds now decides what differs.
        const auto chosen =
            std::count_if(profile_.parameters.begin(), profile_.parameters.end(),
                          [this](const ProfileValue &entry) { return Chosen(entry.info.code); });
        const int total = static_cast<int>(chosen);
        int done = 0;
        for (const ProfileValue &entry : profile_.parameters) {
            if (!Chosen(entry.info.code))
                continue;
            ApplyParameter(entry);
            if (options_.progress)
                options_.progress(++done, total);
        }
        if (options_.setAddress && profile_.address != address_ && Chosen("ADR"))
            ApplyAddress();
        return report_;
    }

private:
    bool Chosen(const std::string &code) const
    {
        return !options_.only || options_.only->count(code) > 0;
    }

    // A stop asked for, or a unit that stopped answering: no further step is sent.
    bool Stopped()
    {
        // A failure already recorded wins, so a later cancel does not also mark the run as
        // interrupted. Neither state is ever cleared, so once this returns true it stays true for
        // the rest of the run.
        if (options_.cancel && options_.cancel->load() && !report_.failure)
            report_.interrupted = true;
        return report_.interrupted || report_.failure;
    }

    void NotReached(const ParameterInfo &info, const QString &fileText)
    {
        // The step is listed all the same, so the report names what was left undone. The unit's
        // text is empty because no value is given for it.
        ApplyStep step = StepOf(info, fileText, QString());
        step.reached = false;
        report_.steps.push_back(step);
    }

    bool AddressTaken()
    {
        // Asks at the address the profile would give, not at the one the unit has now.
        const auto answered = AddressAnswered(client_, static_cast<std::uint8_t>(profile_.address));
        if (!answered)
            return false;
        report_.addressTaken = true;
        report_.refusal = *answered + QStringLiteral("; --force gives the address all the same");
        return true;
    }

    void Refuse(int unitType)
    {
        report_.refused = true;
        // Under another type the parameters mean other things: the type goes first or nothing.
        const QString how = options_.only && !Chosen("DEV")
                                ? QStringLiteral("DEV among the chosen codes sets the type first")
                                : QStringLiteral("--type-too sets the type first");
        report_.refusal = QStringLiteral("the profile is for %1, the unit at address %2 is %3; %4")
                              .arg(QString::fromLatin1(DeviceTypeMnemonic(profile_.deviceType)))
                              .arg(address_)
                              .arg(QString::fromLatin1(DeviceTypeMnemonic(unitType)), how);
    }

    // Sends the step's file value and records the set, the read-back and the comparison.
    void SetStep(ApplyStep &step, std::int32_t value, int type,
                 std::optional<std::uint8_t> movesTo = std::nullopt)
    {
        step.sent = true;
        // `movesTo` is passed by ApplyAddress alone, for the set after which the unit answers
        // elsewhere. The other steps leave it empty.
        const VerifiedSet set =
            SetAndVerify(client_, step.info.parameter, address_, value, ReadBack::Always, movesTo);
        step.setOk = set.set.ok;
        step.verified = set.verified;
        // Shows what the unit was found to hold, which may differ from the file's value.
        if (const auto holds = set.Holds())
            step.readBackText = ParameterValueText(step.info, type, *holds);
        else
            step.readBackText = QStringLiteral("(no valid reply)");
    }

    // False when the type was sent and not taken.
    bool ApplyDeviceType(int unitType)
    {
        const ParameterInfo typeInfo = DeviceTypeInfo();
        const int type = profile_.deviceType;
        // True although nothing was sent: Run then goes on, and the parameters are listed as
        // unreached instead of missing from the report.
        if (Stopped()) {
            NotReached(typeInfo, ParameterValueText(typeInfo, 0, type));
            return true;
        }
        ApplyStep step = StepOf(typeInfo, ParameterValueText(typeInfo, 0, type),
                                ParameterValueText(typeInfo, 0, unitType));
        step.fileValue = type;
        if (!options_.dryRun)
            SetStep(step, type, 0);
        report_.steps.push_back(step);
        // Goes by setOk and not by `verified`. A dry run sends nothing and goes on to the
        // parameters. After an accepted set that was not verified they follow as well, and the
        // unverified step keeps Succeeded() false.
        return !step.sent || step.setOk;
    }

    void ApplyParameter(const ProfileValue &entry)
    {
        const int type = profile_.deviceType;
        const QString fileText = ParameterValueText(entry.info, type, entry.value);
        std::int32_t current = 0;
        UnitFailure failure;
        // Stopped() comes first so that no read is sent after a stop. The second call below
        // catches a failure of this very read, or a cancel that came during it.
        if (!Stopped() && !ReadParameter(client_, address_, entry.info, current, &failure))
            report_.failure = failure;
        if (Stopped()) {
            NotReached(entry.info, fileText);
            return;
        }
        ApplyStep step =
            StepOf(entry.info, fileText, ParameterValueText(entry.info, type, current));
        step.fileValue = entry.value;
        // A unit holding 500 for a profile value of 500 is left alone and counts as verified; with
        // `all` the 500 is sent again. In a dry run a differing value is neither sent nor
        // verified.
        if (options_.all || current != entry.value) {
            // A set that fails does not end the run. The read for the next entry shows whether the
            // unit still answers, and a failed read is what sets report_.failure.
            if (!options_.dryRun)
                SetStep(step, entry.value, type);
        } else {
            step.verified = true; // equal already
            step.readBackText = step.unitText;
        }
        report_.steps.push_back(step);
    }

    // The address goes last: from then on the unit answers under its new address.
    void ApplyAddress()
    {
        // Relies on the code ADR being in the parameter table.
        const ParameterInfo addressInfo = *ParameterOfCode(QStringLiteral("ADR"));
        if (Stopped()) {
            NotReached(addressInfo, QString::number(profile_.address));
            return;
        }
        // The unit's side is the address it has been answering at, so nothing is read for it.
        ApplyStep step =
            StepOf(addressInfo, QString::number(profile_.address), QString::number(address_));
        step.fileValue = profile_.address;
        if (!options_.dryRun)
            SetStep(step, profile_.address, profile_.deviceType,
                    static_cast<std::uint8_t>(profile_.address));
        report_.steps.push_back(step);
    }

    // The client, the profile and the options are references, not copies, so they must outlive
    // Run().
    ParameterClient &client_;
    const std::uint8_t address_;
    const UnitProfile &profile_;
    const ApplyOptions &options_;
    // Collects steps and flags over the run and is not reset, so one object serves one Run().
    ApplyReport report_;
};

} // namespace

std::optional<ApplyReport> ApplyProfile(ParameterClient &client, std::uint8_t address,
                                        const UnitProfile &profile, const ApplyOptions &options,
                                        UnitFailure *failure)
{
    // The temporary lives until Run has returned its copy of the report, so the references it
    // holds stay valid throughout.
    return ProfileApply(client, address, profile, options).Run(failure);
}
