#pragma once
#include <cstdint>
#include <string>

// Turning a position count from the unit into the text the operator reads. Nothing global is
// read here: PositionTextFor fills PositionSelectors from a UnitDisplay at the moment of the call.

struct PositionSelectors
{
    std::int32_t unit = 0; // 0 Dec, 1 Inch, 2 Ifrct; other: nothing shown
    std::int32_t type = 4; // DeviceType 0..6; other: nothing shown
    std::int32_t resolutionUm = 1;
    std::int32_t decimals = 0;
    std::int32_t modulo360 = 0;
    std::string decimalSeparator = "."; // from QLocale::system() in the program
};

enum class PositionOutcome {
    Unchanged,  // unknown unit or type: the position field and the list keep what they show
    ShowOnly,   // the text replaces the position field; the list gets nothing
    ShowAndLog, // the text replaces the position field and becomes the list's new last line
};

struct PositionText
{
    PositionOutcome outcome = PositionOutcome::Unchanged;
    std::string text; // empty when Unchanged
};

// The text for the position field and whether the same text is appended to the position list.
// The count is a whole number (the unit's signed 32-bit value). Numbers are exact: rounding to
// the shown decimals goes half away from zero, quantisation and fractions truncate toward zero.
// A negative value that rounds to zero is shown without a sign ("0.00", never "-0.00").
PositionText ConvertPosition(double count, const PositionSelectors &selectors);
