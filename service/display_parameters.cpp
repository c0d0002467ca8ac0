#include "service/display_parameters.h"

#include "params/code_tables.h"
#include "params/parameter_client.h"
#include "params/row_rules.h"

namespace {
constexpr ParameterRowId DisplayRows[] = {ParameterRowId::Unit, ParameterRowId::Decimals,
                                          ParameterRowId::Mod360, ParameterRowId::Res};
} // namespace

QString ReadDisplayParameters(ParameterClient &client, std::uint8_t address)
{
    const int type = client.DeviceParameters.Type;
    for (ParameterRowId row : DisplayRows) {
        if (!RowShownForType(row, type))
            continue;
        const Parameter parameter = RuleOf(row).parameter;
        if (!client.Exchange(parameter, address, false)) {
            const std::string_view code = ParameterOf(parameter).command.code;
            return QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()));
        }
    }
    DeriveResolutionUm(client.DeviceParameters);
    return {};
}
