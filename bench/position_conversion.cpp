// Cost of turning one position count into its text, per conversion table: the cyclic stream
// converts every received count, so this must stay far below the 100 ms cycle.
#include "position/position_format.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kCountMask = 4095;

const std::vector<std::int64_t> &Counts()
{
    static const std::vector<std::int64_t> counts = [] {
        std::vector<std::int64_t> list(kCountMask + 1);
        std::mt19937_64 engine(550);
        std::uniform_int_distribution<std::int64_t> anywhere(-99999999, 99999999);
        for (std::int64_t &count : list)
            count = anywhere(engine);
        return list;
    }();
    return counts;
}

void BM_ConvertPosition(benchmark::State &state, PositionSelectors selectors)
{
    const std::vector<std::int64_t> &counts = Counts();
    std::size_t k = 0;
    for (auto _ : state) {
        PositionText text = ConvertPosition(counts[k++ & kCountMask], selectors);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

PositionSelectors Linear(std::int32_t unit, std::int32_t type, std::int32_t resolutionUm)
{
    return {unit, type, resolutionUm, 0, 0, "."};
}

PositionSelectors Rotary(std::int32_t unit, std::int32_t decimals, std::int32_t modulo360)
{
    return {unit, 4, 1, decimals, modulo360, ","};
}

} // namespace

// Micrometre counts with quantisation (types 0 and 2), the last row found in the table.
BENCHMARK_CAPTURE(BM_ConvertPosition, micrometre_mm, Linear(0, 0, 1000));
BENCHMARK_CAPTURE(BM_ConvertPosition, micrometre_inch, Linear(1, 2, 500));
// Counts in resolution steps (types 1 and 3).
BENCHMARK_CAPTURE(BM_ConvertPosition, count_step_mm, Linear(0, 1, 1000));
BENCHMARK_CAPTURE(BM_ConvertPosition, count_step_inch, Linear(1, 3, 250));
// Rotary encoders by decimals (types 4 to 6), the angle display and the inch fraction.
BENCHMARK_CAPTURE(BM_ConvertPosition, decimals_mm, Rotary(0, 3, 0));
BENCHMARK_CAPTURE(BM_ConvertPosition, decimals_inch, Rotary(1, 3, 0));
BENCHMARK_CAPTURE(BM_ConvertPosition, angle, Rotary(0, 2, 1));
BENCHMARK_CAPTURE(BM_ConvertPosition, fraction, Linear(2, 1, 50));

BENCHMARK_MAIN();
