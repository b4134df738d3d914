// What the chart needs of many points, mode changes and markers to look the same at a given
// width: in each pixel column of a line the lowest and the highest point, in their time order, so
// no spike disappears however long the stretch in view; one colour of the mode band and at most
// one marker per column. No Qt, so it is checked on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "session/SessionFeed.h"

struct ChartPoint {
    double key;
    double value;
};

// From `key` on, the heater was in `mode`.
struct ModeChange {
    double key;
    std::uint8_t mode;
};

// Pixel columns `first` to `last` of the band, both included, in the colour of `mode`.
struct BandRun {
    int first;
    int last;
    std::uint8_t mode;
};

// Seconds since the epoch: the chart's time axis.
double ChartKey(WallClock::time_point at);

// `points` in key order; the result keeps, besides each column's two, the nearest point outside
// the view on either side, so the line runs on to the edges.
std::vector<ChartPoint> ReduceToColumns(std::span<const ChartPoint> points, double from, double to, int columns);

// The points of `points` (in key order) from `from` to `to`, as a range of indices.
std::span<const ChartPoint> PointsBetween(std::span<const ChartPoint> points, double from, double to);

// The band of `changes` (in key order, each mode lasting to the next change and the last one to
// `end`) over `columns` columns from `from` to `to`. A column where the mode changed takes the
// mode that lasted longest in it; neighbouring columns of one mode make one run. Columns the
// modes do not reach are left out.
std::vector<BandRun> BandColumns(std::span<const ModeChange> changes, double end, double from, double to, int columns);

// The markers (in time order) to draw over `columns` columns from `from` to `to`, as indices
// newest first: the newest of each column, at most `most` of them.
std::vector<std::size_t> MarkersToDraw(std::span<const Marker> markers, double from, double to, int columns, int most);
