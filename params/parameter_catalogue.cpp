#include "params/parameter_catalogue.h"

#include <algorithm>

namespace {

constexpr bool CatalogueFollowsIds()
{
    for (int i = 0; i < ParameterCount; ++i)
        if (static_cast<int>(ParameterCatalogue[i].id) != i)
            return false;
    return true;
}
static_assert(CatalogueFollowsIds(), "ParameterOf indexes the catalogue by id");

// A code names one parameter in files, on the command line and on the plant's faces.
constexpr bool CodesAreUnique()
{
    for (int i = 0; i < ParameterCount; ++i)
        for (int j = i + 1; j < ParameterCount; ++j)
            if (ParameterCatalogue[i].command.code == ParameterCatalogue[j].command.code)
                return false;
    return true;
}
static_assert(CodesAreUnique(), "two parameters on one command");

// A list has entries to offer (the device type and the resolution from their own tables, the
// others from their code table); a number has none.
constexpr bool ListsHaveEntries()
{
    for (const ParameterEntry &entry : ParameterCatalogue) {
        const bool ownList = entry.id == Parameter::DeviceType || entry.id == Parameter::Resolution;
        const bool list = entry.limits.kind == ValueKind::List;
        if (list != (ownList || !entry.codes.empty()) || (ownList && !entry.codes.empty()))
            return false;
    }
    return true;
}
static_assert(ListsHaveEntries(), "a list parameter needs its entries, a number none");

// Every setting but the address and the device type is set, once.
constexpr bool SetOrderHoldsEverySetting()
{
    for (const ParameterEntry &entry : ParameterCatalogue) {
        const auto times =
            std::count(std::begin(ParameterSetOrder), std::end(ParameterSetOrder), entry.id);
        const bool alone = entry.id == Parameter::Address || entry.id == Parameter::DeviceType;
        if (times != (alone ? 0 : 1))
            return false;
    }
    return true;
}
static_assert(SetOrderHoldsEverySetting(), "a setting missing from the set order, or twice");

} // namespace

ValueRange FieldRange(Parameter parameter)
{
    const CommandCodeEntry &command = ParameterOf(parameter).command;
    if (command.request == RequestData::OneIfFieldNonZero)
        return {0, 1};
    if (command.layout == DataLayout::Bits8)
        return {0, 255};
    return catalogue_detail::Any;
}

bool DeviceTypeHas(int deviceType, Parameter parameter)
{
    return parameter == Parameter::Address ||
           HasDeviceType(ParameterOf(parameter).types, deviceType);
}

std::vector<CodeText> ListEntries(Parameter parameter, int deviceType)
{
    std::vector<CodeText> entries;
    switch (parameter) {
    case Parameter::DeviceType:
        for (int type = M_Sens; type <= E_SSI; ++type)
            entries.push_back({type, DeviceTypeMnemonic(type)});
        break;
    case Parameter::Resolution:
        for (const ResolutionEntry &entry : ResolutionListFor(deviceType))
            entries.push_back({entry.code, entry.text});
        break;
    default: {
        const CodeTable codes = ParameterOf(parameter).codes;
        entries.assign(codes.begin(), codes.end());
        break;
    }
    }
    return entries;
}
