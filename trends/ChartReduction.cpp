/*
 * Thins points, mode changes and markers to what a number of pixel columns can show. The functions
 * share no state and rely on input sorted by time. ReduceToColumns cuts out the view with
 * PointsBetween and walks it forward once; BandColumns finds the mode in force at the left edge
 * and moves on column by column; MarkersToDraw walks back from the newest marker.
 */
#include "trends/ChartReduction.h"

#include <algorithm>
#include <limits>

namespace {

// The column of `key`, the view's right edge counted in the last one.
int ColumnOf(double key, double from, double to, int columns) {
    // A key equal to `to` works out one column too far, hence the clamp: over 0 to 100 in 50
    // columns, key 100 gives 50 and lands in 49. `to` must differ from `from`, or this divides by
    // zero.
    return std::clamp(int((key - from) / (to - from) * columns), 0, columns - 1);
}

} // namespace

double ChartKey(WallClock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

std::span<const ChartPoint> PointsBetween(std::span<const ChartPoint> points, double from, double to) {
    const auto begin = std::lower_bound(points.begin(), points.end(), from,
                                        [](const ChartPoint& point, double key) { return point.key < key; });
    // Searching on from `begin` keeps the range valid, merely empty, when `to` lies before `from`.
    // Points exactly on either edge are included.
    const auto end = std::upper_bound(begin, points.end(), to,
                                      [](double key, const ChartPoint& point) { return key < point.key; });
    return {begin, end};
}

std::vector<ChartPoint> ReduceToColumns(std::span<const ChartPoint> points, double from, double to, int columns) {
    const std::span<const ChartPoint> inView = PointsBetween(points, from, to);
    // An empty view still has its position in `points`, so the neighbours are found even then:
    // with points at 0 and 10 and a view of 4 to 6, both are kept and the line crosses the plot.
    const auto first = std::size_t(inView.data() - points.data());
    const std::size_t last = first + inView.size();
    columns = std::max(columns, 1);
    std::vector<ChartPoint> reduced;
    reduced.reserve(std::min(inView.size(), 2 * std::size_t(columns)) + 2);
    if (first > 0) reduced.push_back(points[first - 1]);
    // With no more than two points a column there is nothing to gain, and an empty or reversed
    // view has no column width to divide by.
    if (inView.size() <= 2 * std::size_t(columns) || to <= from) {
        for (const ChartPoint& point : inView) reduced.push_back(point);
    } else {
        // Comparing keys with the column's edge, not working out each point's column, keeps the
        // loop over a week of points short.
        const double width = (to - from) / columns;
        std::size_t index = 0;
        for (int column = 0; index < inView.size(); ++column) {
            // The last column has no right edge, so rounding in the width cannot leave a point at
            // `to` over and every point is consumed.
            const double edge = column + 1 < columns ? from + (column + 1) * width : std::numeric_limits<double>::infinity();
            if (inView[index].key >= edge) continue;
            std::size_t lowest = index, highest = index;
            double low = inView[index].value, high = low;
            for (++index; index < inView.size() && inView[index].key < edge; ++index) {
                const double value = inView[index].value;
                if (value < low) {
                    low = value;
                    lowest = index;
                }
                if (value > high) {
                    high = value;
                    highest = index;
                }
            }
            // Written in time order, not low before high: values 3, 9, 1, 4 give 9, then 1. A
            // column whose points are all equal gives just its first.
            reduced.push_back(inView[std::min(lowest, highest)]);
            if (lowest != highest) reduced.push_back(inView[std::max(lowest, highest)]);
        }
    }
    if (last < points.size()) reduced.push_back(points[last]);
    return reduced;
}

std::vector<BandRun> BandColumns(std::span<const ModeChange> changes, double end, double from, double to, int columns) {
    std::vector<BandRun> runs;
    if (changes.empty() || columns < 1 || to <= from) return runs;
    const double width = (to - from) / columns;
    const auto stretchEnd = [&](std::size_t index) { return index + 1 < changes.size() ? changes[index + 1].key : end; };
    // The first stretch that reaches into the view.
    std::size_t first = std::size_t(std::upper_bound(changes.begin(), changes.end(), from,
                                                     [](double key, const ModeChange& change) { return key < change.key; }) -
                                    changes.begin());
    // Steps back to the mode already in force at `from`; when the view begins before the first
    // change there is none, and the leading columns stay empty.
    if (first > 0) --first;
    // How long each mode lasted in the column; rarely more than two.
    std::vector<std::pair<std::uint8_t, double>> lasted;
    for (int column = 0; column < columns && first < changes.size(); ++column) {
        const double left = from + column * width;
        const double right = left + width;
        while (first < changes.size() && stretchEnd(first) <= left) ++first;
        lasted.clear();
        for (std::size_t index = first; index < changes.size() && changes[index].key < right; ++index) {
            // Not positive for a stretch of no length, such as two changes with one key, or for a
            // last change at or after `end`.
            const double overlap = std::min(right, stretchEnd(index)) - std::max(left, changes[index].key);
            if (overlap <= 0) continue;
            const auto same = std::find_if(lasted.begin(), lasted.end(),
                                           [&](const auto& entry) { return entry.first == changes[index].mode; });
            // A mode that returns within the column has its times added up: 3 s, then 4 s of
            // another, then 3 s again wins with 6 to 4. On a tie the mode seen first is taken.
            if (same == lasted.end()) lasted.emplace_back(changes[index].mode, overlap);
            else same->second += overlap;
        }
        if (lasted.empty()) continue;
        const std::uint8_t mode =
            std::max_element(lasted.begin(), lasted.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        // A run grows only from the column directly before, so a gap the modes do not reach splits
        // it even when the mode is the same.
        if (!runs.empty() && runs.back().last == column - 1 && runs.back().mode == mode) runs.back().last = column;
        else runs.push_back({column, column, mode});
    }
    return runs;
}

std::vector<std::size_t> MarkersToDraw(std::span<const Marker> markers, double from, double to, int columns, int most) {
    std::vector<std::size_t> drawn;
    if (columns < 1 || to < from) return drawn;
    // No column has this number, so the first marker in view is never mistaken for a repeat.
    int taken = columns;
    for (std::size_t index = markers.size(); index > 0 && int(drawn.size()) < most; --index) {
        const double key = ChartKey(markers[index - 1].at);
        if (key > to) continue;
        // Time order makes all the remaining markers older still. It also puts markers of one
        // column next to each other, so comparing with the last column taken is enough.
        if (key < from) break;
        const int column = to > from ? ColumnOf(key, from, to, columns) : 0;
        if (column == taken) continue;
        taken = column;
        drawn.push_back(index - 1);
    }
    return drawn;
}
