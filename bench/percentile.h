#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

// The value below which a share `p` (0.5: the median, 0.99) of `values` lies; 0 for none.
inline double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}
