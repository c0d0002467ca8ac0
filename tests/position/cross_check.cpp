#include "tests/position/cross_check.h"

#include <gtest/gtest.h>
#include <random>

namespace {
constexpr std::int64_t kLimit = 99999999;
constexpr std::size_t kCountTotal = 1'000'000;
constexpr int kReportedMismatches = 5;
} // namespace

const std::vector<std::int64_t> &RandomCounts()
{
    static const std::vector<std::int64_t> counts = [] {
        // These five count toward kCountTotal, so 999,995 random values follow.
        std::vector<std::int64_t> list = {0, 1, -1, kLimit, -kLimit};
        std::mt19937_64 engine(kRandomCountSeed);
        std::uniform_int_distribution<std::int64_t> anywhere(-kLimit, kLimit);
        std::uniform_int_distribution<std::int64_t> nearZero(-100000, 100000);
        std::bernoulli_distribution takeNearZero(0.25);
        // The choice is drawn before the value, and only the chosen distribution draws, so
        // reordering these calls changes the whole list. The standard leaves the distributions'
        // algorithms open, so the seed repeats the list only with the same library.
        while (list.size() < kCountTotal)
            list.push_back(takeNearZero(engine) ? nearZero(engine) : anywhere(engine));
        return list;
    }();
    return counts;
}

void ExpectMatchesReference(const std::string &row, const std::vector<PositionSelectors> &variants,
                            PositionOutcome outcome, const ReferenceText &reference)
{
    ASSERT_FALSE(variants.empty()) << row;
    const std::vector<std::int64_t> &counts = RandomCounts();
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const PositionSelectors &selectors = variants[k % variants.size()];
        const std::int64_t count = counts[k];
        const PositionText actual = ConvertPosition(count, selectors);
        const std::string expected = reference(count, selectors);
        if (actual.text == expected && actual.outcome == outcome)
            continue;
        if (++mismatches <= kReportedMismatches) {
            ADD_FAILURE() << row << ": count " << count << " (unit " << selectors.unit << ", type "
                          << selectors.type << ", resolutionUm " << selectors.resolutionUm
                          << ", decimals " << selectors.decimals << ", modulo360 "
                          << selectors.modulo360 << ", separator '" << selectors.decimalSeparator
                          << "') gave \"" << actual.text << "\" outcome "
                          << static_cast<int>(actual.outcome) << ", expected \"" << expected
                          << "\" outcome " << static_cast<int>(outcome);
        }
    }
    EXPECT_EQ(mismatches, 0u) << row << " over " << counts.size() << " counts, seed "
                              << kRandomCountSeed;
}

std::vector<PositionSelectors> Variants(std::int32_t unit, const std::vector<std::int32_t> &types,
                                        const std::vector<std::int32_t> &resolutionsUm,
                                        const std::vector<std::int32_t> &decimals,
                                        const std::vector<std::int32_t> &modulo360)
{
    std::vector<PositionSelectors> list;
    // The separator varies slowest: all "." variants precede the "," ones.
    for (const char *separator : {".", ","})
        for (std::int32_t type : types)
            for (std::int32_t resolutionUm : resolutionsUm)
                for (std::int32_t decimal : decimals)
                    for (std::int32_t modulo : modulo360)
                        list.push_back({unit, type, resolutionUm, decimal, modulo, separator});
    return list;
}
