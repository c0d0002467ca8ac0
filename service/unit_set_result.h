#pragma once
#include "params/device_parameters.h"
#include "service/parameter_values.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What came of a set of several values on one unit (a set over MQTT runs one), as a value: the
// gateway words its result on the broker from it and the change history takes its rows from
// it.

// One code of the set, or the position reset.
struct CodeSetResult
{
    std::optional<ParameterInfo> info;    // none: the position reset
    int valueType = -1;                   // the device type whose list names the values
    std::optional<std::int32_t> before;   // what the unit held; none when that read failed
    std::optional<std::int32_t> sent;     // none: checked and refused, or never reached
    std::optional<std::int32_t> readBack; // what it holds afterwards (a reset: the count)
    bool ok = false;                      // read back equal to what was sent
    std::optional<QString> error;         // why not ok
};

struct UnitSetResult
{
    QDateTime time;
    std::uint8_t address = 0;
    std::optional<int> unitType;      // as the unit told it before the set; none for a reset
    std::vector<CodeSetResult> codes; // in the order they ran
    std::optional<QString> error;     // the unit failed: the codes after it were not reached

    bool Ok() const
    {
        for (const CodeSetResult &code : codes)
            if (!code.ok)
                return false;
        return !error;
    }
};

// A device type as a set's result names it: the mnemonic, or the number of a type the program
// does not know.
inline QString SetResultTypeText(int type)
{
    const char *mnemonic = DeviceTypeMnemonic(type);
    return mnemonic ? QString::fromLatin1(mnemonic) : QString::number(type);
}
