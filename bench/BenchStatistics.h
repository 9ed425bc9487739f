#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmere::bench {

// The value p of the way from the smallest to the largest in sorted order: 0 the smallest, 1 the
// largest. 0 for no values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

// The value with p times the number of values below it in sorted order, or the largest when that
// is all of them: at 0.99 over 100 values, the largest. 0 for no values.
inline double percentileByCount(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The middle value, the upper one of an even count. 0 for no values.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double largest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

inline double sum(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

} // namespace quillmere::bench
