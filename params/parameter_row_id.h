#pragma once

// The parameter rows in their fixed order, the order of the window's design.
enum class ParameterRowId {
    DType,
    Format,
    PPr,
    NTurns,
    DistR,
    Prtcl,
    Steps,
    Pitch,
    Res,
    Code,
    Mod360,
    Unit,
    Enable0,
    Dir,
    Decimals,
    Preset,
    LimitP,
    LimitN,
    Offset,
    EnableIn,
    SwVers,
};
constexpr int ParameterRowIdCount = 21;
