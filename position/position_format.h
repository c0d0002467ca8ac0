#pragma once
#include <cstdint>
#include <optional>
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

// A number exactly as a display shows it: scaled × 10^-decimals, e.g. {-1234, 3} for "-1.234".
// Whoever needs its digits (a register, a message) takes them from here, never from the text.
struct ScaledNumber
{
    std::int64_t scaled = 0;
    std::int32_t decimals = 0;

    // The nearest double: scaled and 10^decimals are both exact in a double, so one division
    // rounds once, as reading the text back would.
    double Value() const;
    bool operator==(const ScaledNumber &) const = default;
};

struct PositionText
{
    PositionOutcome outcome = PositionOutcome::Unchanged;
    std::string text; // empty when Unchanged
    // The number the text shows; for the fraction display the one the decimal inch display
    // would show. None for the overflow texts and when nothing is shown.
    std::optional<ScaledNumber> number;

    std::optional<double> Value() const
    {
        return number ? std::optional<double>(number->Value()) : std::nullopt;
    }
};

// The text for the position field and whether the same text is appended to the position list.
// The count is the unit's signed 32-bit value. Numbers are exact: rounding to the shown decimals
// goes half away from zero, quantisation and fractions truncate toward zero. A negative value
// that rounds to zero is shown without a sign ("0.00", never "-0.00").
PositionText ConvertPosition(std::int64_t count, const PositionSelectors &selectors);
