#pragma once
#include "position/position_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Checks ConvertPosition against an exact reference over a fixed million random counts.

// The counts: seeded, so a failure reproduces. Most are uniform over the whole shown range
// -99999999..99999999; a quarter stay within ±100000, where signs, zero and the first inches
// are; the range limits and 0, ±1 come first.
const std::vector<std::int64_t> &RandomCounts();
constexpr std::uint64_t kRandomCountSeed = 0x50583535'30u;

using ReferenceText = std::function<std::string(std::int64_t count, const PositionSelectors &)>;

// Runs every count through ConvertPosition with the variants in turn (count k uses variant
// k mod size) and expects the reference's text and the given outcome each time. Adds a gtest
// failure naming the row for the first mismatches and for their total.
void ExpectMatchesReference(const std::string &row, const std::vector<PositionSelectors> &variants,
                            PositionOutcome outcome, const ReferenceText &reference);

// Every combination of the listed selector values, each with "." and "," as separator.
std::vector<PositionSelectors> Variants(std::int32_t unit, const std::vector<std::int32_t> &types,
                                        const std::vector<std::int32_t> &resolutionsUm,
                                        const std::vector<std::int32_t> &decimals,
                                        const std::vector<std::int32_t> &modulo360);
