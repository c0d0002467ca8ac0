// The profile reader on any bytes, and the parameter values by code on any text.
#include "service/parameter_values.h"
#include "service/unit_profile.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <string>

namespace {

bool SameProfile(const UnitProfile &a, const UnitProfile &b)
{
    if (a.tool != b.tool || a.time != b.time || a.address != b.address ||
        a.deviceType != b.deviceType || a.softwareVersion != b.softwareVersion ||
        a.parameters.size() != b.parameters.size())
        return false;
    for (std::size_t i = 0; i < a.parameters.size(); ++i)
        if (a.parameters[i].info.parameter != b.parameters[i].info.parameter ||
            a.parameters[i].value != b.parameters[i].value)
            return false;
    return true;
}

// A file's bytes: whatever they are, a profile or a reason; a profile holds only its type's
// parameters, each once, in set-all order, and survives writing and reading back unchanged.
void CheckProfileBytes(const QByteArray &bytes)
{
    QString error;
    const auto profile = ProfileFromJson(bytes, &error);
    if (!profile) {
        FUZZ_CHECK(!error.isEmpty(), "refused without a reason");
        return;
    }
    FUZZ_CHECK(profile->address >= 0 && profile->address <= 31, "address %d", profile->address);
    FUZZ_CHECK(profile->deviceType >= 0 && profile->deviceType <= 6, "device type %d",
               profile->deviceType);
    const std::vector<ParameterInfo> wanted = ProfileParameters(profile->deviceType);
    std::size_t next = 0;
    for (const ProfileValue &entry : profile->parameters) {
        while (next < wanted.size() && wanted[next].parameter != entry.info.parameter)
            ++next;
        FUZZ_CHECK(next < wanted.size(), "%s out of order or not of type %d",
                   entry.info.code.c_str(), profile->deviceType);
        ++next;
    }

    const QByteArray written = ProfileToJson(*profile);
    QString rereadError;
    const auto reread = ProfileFromJson(written, &rereadError);
    FUZZ_CHECK(reread.has_value(), "a written profile is refused: %s\n%s", qPrintable(rereadError),
               written.constData());
    FUZZ_CHECK(SameProfile(*profile, *reread), "a profile changed on writing:\n%s",
               written.constData());
    FUZZ_CHECK(ProfileToJson(*reread) == written, "a profile is written two ways");
}

// A value text for a parameter: parsed, it is in the parameter's range and its own text
// reads back to it; refused, there is a reason.
void CheckValueText(const ParameterInfo &info, int deviceType, const QString &text)
{
    QString error;
    const auto value = ParseParameterValue(info, deviceType, text, &error);
    if (!value) {
        FUZZ_CHECK(!error.isEmpty(), "%s \"%s\" refused without a reason", info.code.c_str(),
                   qPrintable(text));
        return;
    }
    if (info.parameter == Parameter::Address)
        FUZZ_CHECK(*value >= 0 && *value <= 31, "address %d", *value);
    if (info.parameter == Parameter::DeviceType)
        FUZZ_CHECK(*value >= 0 && *value <= 6, "device type %d", *value);
    const QString shown = ParameterValueText(info, deviceType, *value);
    QString rereadError;
    const auto reread = ParseParameterValue(info, deviceType, shown, &rereadError);
    FUZZ_CHECK(reread && *reread == *value, "%s \"%s\" = %d shown \"%s\" reads %s",
               info.code.c_str(), qPrintable(text), *value, qPrintable(shown),
               reread ? qPrintable(QString::number(*reread)) : qPrintable(rereadError));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    CheckProfileBytes(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));

    // The same bytes read as a parameter code, a device type and a value text.
    FuzzedDataProvider in(data, size);
    static const std::vector<std::string> codes = ParameterCodes(); // ADR and DEV included
    const std::string &code = codes[in.ConsumeIntegralInRange<std::size_t>(0, codes.size() - 1)];
    const auto info = ParameterOfCode(QString::fromStdString(code));
    FUZZ_CHECK(info.has_value() && info->code == code, "code %s unknown", code.c_str());
    const int deviceType = in.ConsumeIntegralInRange(-1, 7);
    const std::string text = in.ConsumeRemainingBytesAsString();
    CheckValueText(*info, deviceType,
                   QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return 0;
}
