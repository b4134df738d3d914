#include "ChartReduction.h"

#include <algorithm>

std::span<const ChartPoint> PointsBetween(std::span<const ChartPoint> points, double from, double to) {
    const auto begin = std::lower_bound(points.begin(), points.end(), from,
                                        [](const ChartPoint& point, double key) { return point.key < key; });
    const auto end = std::upper_bound(begin, points.end(), to,
                                      [](double key, const ChartPoint& point) { return key < point.key; });
    return {begin, end};
}

std::vector<ChartPoint> ReduceToColumns(std::span<const ChartPoint> points, double from, double to, int columns) {
    const std::span<const ChartPoint> inView = PointsBetween(points, from, to);
    const auto first = std::size_t(inView.data() - points.data());
    const std::size_t last = first + inView.size();
    columns = std::max(columns, 1);
    std::vector<ChartPoint> reduced;
    reduced.reserve(std::min(inView.size(), 2 * std::size_t(columns)) + 2);
    if (first > 0) reduced.push_back(points[first - 1]);
    if (inView.size() <= 2 * std::size_t(columns) || to <= from) {
        for (const ChartPoint& point : inView) reduced.push_back(point);
    } else {
        const double perColumn = double(columns) / (to - from);
        std::size_t index = 0;
        while (index < inView.size()) {
            const int column = std::min(int((inView[index].key - from) * perColumn), columns - 1);
            std::size_t lowest = index, highest = index;
            for (++index; index < inView.size() && std::min(int((inView[index].key - from) * perColumn), columns - 1) == column; ++index) {
                if (inView[index].value < inView[lowest].value) lowest = index;
                if (inView[index].value > inView[highest].value) highest = index;
            }
            reduced.push_back(inView[std::min(lowest, highest)]);
            if (lowest != highest) reduced.push_back(inView[std::max(lowest, highest)]);
        }
    }
    if (last < points.size()) reduced.push_back(points[last]);
    return reduced;
}
