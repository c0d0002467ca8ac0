/*
 * Turns a device type number into its text by indexing an array ordered like the enum, after a
 * range check.
 */
#include "params/device_parameters.h"

const char *DeviceTypeMnemonic(std::int32_t code)
{
    static constexpr const char *mnemonics[] = {"M_Sens", "M_Incr", "M_1Vpp", "M_SSI",
                                                "E_Incr", "E_1Vpp", "E_SSI"};
    if (code < M_Sens || code > E_SSI)
        return nullptr;
    return mnemonics[code];
}
