// What a chart line needs of many points to look the same at a given width: in each pixel column
// the lowest and the highest point, in their time order, so no spike disappears however long the
// stretch in view. No Qt, so it is checked on its own.
#pragma once

#include <span>
#include <vector>

struct ChartPoint {
    double key;
    double value;
};

// `points` in key order; the result keeps, besides each column's two, the nearest point outside
// the view on either side, so the line runs on to the edges.
std::vector<ChartPoint> ReduceToColumns(std::span<const ChartPoint> points, double from, double to, int columns);

// The points of `points` (in key order) from `from` to `to`, as a range of indices.
std::span<const ChartPoint> PointsBetween(std::span<const ChartPoint> points, double from, double to);
