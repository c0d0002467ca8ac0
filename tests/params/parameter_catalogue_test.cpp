#include "params/parameter_catalogue.h"

#include <gtest/gtest.h>

namespace {

// Which units have a parameter, as px550ctl and the profiles ask it. A unit that reports a type
// outside 0..6 is still reached at its address, and has none of the other parameters.
TEST(ParameterCatalogueTest, AUnitHasTheParametersOfItsTypeAndEveryUnitAnAddress)
{
    using P = Parameter;
    const struct
    {
        int type;
        Parameter parameter;
        bool has;
    } cases[] = {
        {M_Sens, P::Address, true},       {7, P::Address, true},
        {-1, P::Address, true},           {7, P::Unit, false},
        {-1, P::Direction, false},        {E_Incr, P::PulsesPerRev, true},
        {M_Sens, P::PulsesPerRev, false}, {E_SSI, P::Resolution, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(ParameterOf(c.parameter).command.code) + " of type " +
                     std::to_string(c.type));
        EXPECT_EQ(DeviceTypeHas(c.type, c.parameter), c.has);
    }
}

} // namespace
