// The chart laid out by pixel column: a spike of one sample, the mode band at its stretch
// boundaries and markers that share a column, worked out and as painted; and the chart on paper.
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include "control/RecordingCsv.h"
#include "trends/ChartLook.h"
#include "trends/ChartOverlays.h"
#include "trends/ChartReduction.h"
#include "trends/TrendsChart.h"

namespace {

using namespace std::chrono_literals;

// Seconds since the clock's epoch. Near 1e9 a double still resolves about a tenth of a
// microsecond, so times a millisecond apart stay distinct.
WallClock::time_point At(double seconds) {
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds)));
}

// The index of the spike is also its key, since the points are laid one unit apart.
struct SpikeCase {
    const char* name;
    std::size_t at;
    double value;
};

TEST(ChartReductionTest, ASpikeOfOneSampleStaysInItsColumnWithTheColumnsOtherExtreme) {
    // 20 points a column: the first and last of a column sit on its edges.
    constexpr int Columns = 100;
    // The view runs from 0 to 1999, so a column is 19.99 wide: point 40 falls at 2.001 and opens
    // column 2, point 59 at 2.95 closes it, and point 60 at 3.002 is in the next.
    constexpr std::size_t Points = 2000;
    const SpikeCase cases[] = {
        {"first point of all", 0, 30},   {"first of a column", 40, 30}, {"last of a column", 59, -4},
        {"middle of a column", 1234, -4}, {"last point, on the view's edge", Points - 1, 30},
    };
    for (const SpikeCase& spike : cases) {
        std::vector<ChartPoint> points;
        // A ripple of 12.00, 12.01 and 12.02 gives every column a known lowest and highest value
        // besides the spike.
        for (std::size_t index = 0; index < Points; ++index) points.push_back({double(index), 12.0 + 0.01 * double(index % 3)});
        points[spike.at].value = spike.value;
        const auto reduced = ReduceToColumns(points, 0, double(Points - 1), Columns);
        ASSERT_LE(reduced.size(), std::size_t(2 * Columns)) << spike.name;
        // Compared exactly, key and value: the reduction has to keep the sample itself, not an
        // average or a point moved to the column's middle.
        const auto kept = std::find_if(reduced.begin(), reduced.end(), [&](const ChartPoint& point) {
            return point.key == double(spike.at) && point.value == spike.value;
        });
        EXPECT_NE(kept, reduced.end()) << spike.name;
        // Its column keeps the other extreme of the flat line too, so the stroke spans both.
        const double width = double(Points - 1) / Columns;
        // The last point divides to 100, one past the last column, and is counted in column 99.
        const int column = std::min(int(double(spike.at) / width), Columns - 1);
        int inColumn = 0;
        bool otherExtreme = false;
        for (const ChartPoint& point : reduced) {
            if (std::min(int(point.key / width), Columns - 1) != column) continue;
            ++inColumn;
            // A spike up to 30 takes the place of the maximum, so the minimum 12.0 must remain; a
            // spike down to -4 leaves the maximum 12.02.
            otherExtreme |= spike.value > 12 ? point.value == 12.0 : point.value == 12.02;
        }
        EXPECT_EQ(inColumn, 2) << spike.name;
        EXPECT_TRUE(otherExtreme) << spike.name;
    }
}

// Changes are pairs of second and mode, each mode lasting until the next change or the recording's
// end. Expected runs give the first and last column, both included, and the mode.
struct BandCase {
    const char* name;
    std::vector<ModeChange> changes;
    double end;
    double from;
    std::vector<BandRun> runs;
};

// In column 5, from 50 to 60 s, a change at 52 leaves 2 s of the old mode against 8 of the new,
// which wins; a change at 57 leaves 7 against 3, and the old one stays. With three changes in
// column 4 the modes last 1, 4, 3 and 2 s, so mode 1 takes it.
TEST(ChartReductionTest, EachColumnOfTheBandTakesTheModeThatLastedLongestInIt) {
    // Ten columns of 10 s each, from 0 to 100 unless the case says otherwise.
    const BandCase cases[] = {
        {"a change on a column's edge", {{0, 0}, {50, 3}}, 100, 0, {{0, 4, 0}, {5, 9, 3}}},
        {"a change early in a column", {{0, 0}, {52, 3}}, 100, 0, {{0, 4, 0}, {5, 9, 3}}},
        {"a change late in a column", {{0, 0}, {57, 3}}, 100, 0, {{0, 5, 0}, {6, 9, 3}}},
        {"a stretch narrower than a column", {{0, 0}, {31, 1}, {33, 0}}, 100, 0, {{0, 9, 0}}},
        {"three modes in one column", {{0, 0}, {41, 1}, {45, 2}, {48, 3}}, 100, 0, {{0, 3, 0}, {4, 4, 1}, {5, 9, 3}}},
        {"a recording ending in the view", {{0, 2}}, 45, 0, {{0, 4, 2}}},
        {"a view starting inside a stretch", {{0, 2}, {50, 3}}, 200, 20, {{0, 2, 2}, {3, 9, 3}}},
        {"modes beginning after the view's start", {{75, 4}}, 100, 0, {{7, 9, 4}}},
        {"all before the view", {{0, 1}}, 10, 20, {}},
    };
    for (const BandCase& band : cases) {
        // The view is 100 s long wherever it starts. From 20, the change at 50 falls on the edge
        // of column 3. Columns without any recorded time get no run: a recording ending at 45 s
        // fills column 4 by half and still colours it, but leaves 5 to 9 bare.
        const auto runs = BandColumns(band.changes, band.end, band.from, band.from + 100, 10);
        ASSERT_EQ(runs.size(), band.runs.size()) << band.name;
        for (std::size_t index = 0; index < runs.size(); ++index) {
            EXPECT_EQ(runs[index].first, band.runs[index].first) << band.name << " run " << index;
            EXPECT_EQ(runs[index].last, band.runs[index].last) << band.name << " run " << index;
            EXPECT_EQ(runs[index].mode, band.runs[index].mode) << band.name << " run " << index;
        }
    }
}

TEST(ChartReductionTest, MarkersSharingAColumnAreDrawnOnceAsTheNewest) {
    const std::vector<Marker> markers{{At(-5), MarkerKind::Commanded, "a"},       {At(10), MarkerKind::Commanded, "b"},
                                      {At(11), MarkerKind::ConnectionLost},       {At(25), MarkerKind::Commanded, "c"},
                                      {At(100), MarkerKind::ConnectionBack},      {At(150), MarkerKind::Commanded, "d"}};
    // Columns are 10 s wide, so the markers at 10 and 11 share one and the later, index 2, stands
    // for both. Those at -5 and 150 are out of view, while the one at 100, on the edge, is in.
    // Indices come newest first.
    EXPECT_EQ(MarkersToDraw(markers, 0, 100, 10, 200), (std::vector<std::size_t>{4, 3, 2}));
    // The last argument limits the number drawn, and the oldest are the ones left out.
    EXPECT_EQ(MarkersToDraw(markers, 0, 100, 10, 2), (std::vector<std::size_t>{4, 3}));
    // With columns of 0.1 s the markers at 10 and 11 no longer share one.
    EXPECT_EQ(MarkersToDraw(markers, 0, 100, 1000, 200), (std::vector<std::size_t>{4, 3, 2, 1}));
}

// Their rows used to be a share of the plot's height apart, less than a text's on a low plot.
TEST(ChartReductionTest, MarkerLabelsNeverOverlapHoweverCloseTheirLinesOrLowThePlot) {
    constexpr int TextHeight = 15;
    // The low plot has room for at most eight rows of 15 pixels, so labels there must also share
    // rows.
    for (const int height : {120, 400}) {
        const QRect area(50, 10, 800, height);
        // Newest first, from the right edge leftwards at uneven spacings, of uneven widths.
        std::vector<MarkerLabel> labels;
        // The lines are 9 to 17 pixels apart and the labels 40 to 108 wide, so each is wider than
        // the gap to the next line and they have to be spread over rows or left out.
        for (int index = 0; index < 60; ++index)
            labels.push_back({area.right() - 1 - 13.0 * index - (index % 3) * 4, 40 + (index % 5) * 17});
        const auto places = MarkerLabelPlaces(labels, area, TextHeight);
        ASSERT_EQ(places.size(), labels.size());
        int placed = 0;
        for (std::size_t one = 0; one < places.size(); ++one) {
            // A label that finds no room has an empty place.
            if (!places[one]) continue;
            ++placed;
            EXPECT_TRUE(area.contains(*places[one])) << height << " " << one;
            EXPECT_EQ(places[one]->height(), TextHeight);
            for (std::size_t other = 0; other < one; ++other)
                EXPECT_FALSE(places[other] && places[one]->intersects(*places[other])) << height << " " << one << " " << other;
        }
        // Without a lower bound, a layout that places nothing would pass.
        EXPECT_GE(placed, 12) << height;
    }
}

// A recording of a minute idle and a minute running, and two markers a millisecond apart.
Recording TwoMinutes() {
    // One reading a second, 121 in all, with the mode changing from 0 to 3 at second 60. Times
    // start at 1e9, which X() adds back.
    Recording recording;
    for (int second = 0; second <= 120; ++second)
        recording.rows.push_back({At(1e9 + second), std::uint8_t(second < 60 ? 0 : 3), 12.0, 40.0});
    recording.markers = {{At(1e9 + 30), MarkerKind::Commanded, "СТАРТ"}, {At(1e9 + 30.001), MarkerKind::ConnectionLost}};
    return recording;
}

class PaintedChart : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(800, 400);
        chart.show();
        // Lets the shown window take its size and lay itself out before the view is set, as the
        // tests turn seconds into pixels of that layout.
        QCoreApplication::processEvents();
        chart.ShowWholeSession();
    }
    QCustomPlot& Plot() const { return *chart.findChild<QCustomPlot*>(); }
    int X(double seconds) const { return int(Plot().xAxis->coordToPixel(1e9 + seconds)); }
    QRect Area() const { return Plot().axisRect()->rect(); }

    TrendsChart chart{TwoMinutes()};
};

TEST_F(PaintedChart, TheBandChangesColourAtTheStretchBoundaryAndAMergedMarkerIsStillDrawn) {
    const QImage image = Plot().toPixmap().toImage();
    // Two pixels above the plot's bottom edge, inside the band.
    const int bandY = Area().bottom() - 2;
    // Sampled two pixels to either side of the change, so rounding the boundary to a pixel does
    // not matter.
    EXPECT_EQ(image.pixelColor(X(60) - 2, bandY), ModeColour(0));
    EXPECT_EQ(image.pixelColor(X(60) + 2, bandY), ModeColour(3));
    EXPECT_EQ(image.pixelColor(X(120) - 2, bandY), ModeColour(3));

    // Both markers fall in one column: one line, of the newest.
    int connection = 0, command = 0;
    // A millisecond of two minutes is less than a hundredth of a pixel here. Three columns are
    // scanned because X() cuts off the fraction, and only the middle third of the height, away
    // from the plot's edges.
    for (int x = X(30) - 1; x <= X(30) + 1; ++x)
        for (int y = Area().top() + Area().height() / 3; y < Area().top() + Area().height() * 2 / 3; ++y) {
            connection += image.pixelColor(x, y) == ScreenLook().connection;
            command += image.pixelColor(x, y) == ScreenLook().ink;
        }
    EXPECT_GT(connection, 10);
    // The older marker would be in ink, so no such pixel may show beside or under the newer line.
    EXPECT_EQ(command, 0);
}

// The band used to be drawn over the lowest values of both lines: a start at 22 °C, the bottom of
// an ignition dip.
TEST(ChartFit, TheLowestValueOfEachLineIsDrawnAboveTheModeBand) {
    // Both lines start at their lowest, 11.2 V and 22 °C, and rise throughout, so each minimum is
    // at the left end.
    Recording recording;
    for (int second = 0; second <= 120; ++second)
        recording.rows.push_back({At(1e9 + second), std::uint8_t(second < 60 ? 1 : 2), 11.2 + second / 100.0,
                                  22.0 + second / 3.0});
    TrendsChart chart(recording);
    chart.resize(800, 400);
    chart.show();
    QCoreApplication::processEvents();
    chart.ShowWholeSession();
    const QCustomPlot& plot = *chart.findChild<QCustomPlot*>();
    const QRect area = plot.axisRect()->rect();
    // Pixel rows count downwards, so the band begins this far below the plot's top, and a smaller
    // number means higher up.
    const double bandTop = area.top() + (1 - ModeBandShare) * area.height();
    for (QCPGraph* graph : {plot.graph(0), plot.graph(1)}) {
        bool found = false;
        const QCPRange values = graph->getValueRange(found);
        ASSERT_TRUE(found);
        // Each line is measured on its own value axis, as volts and degrees have different scales.
        EXPECT_LT(graph->valueAxis()->coordToPixel(values.lower), bandTop);
        EXPECT_GT(graph->valueAxis()->coordToPixel(values.upper), area.top());
    }
}

TEST_F(PaintedChart, OnPaperInInkOnWhiteAndBackOnTheScreenAfterwards) {
    // The picture is taken before the screen is looked at, so a print look left on the plot would
    // show in the checks below.
    const QImage paper = chart.PictureOf(1e9, 1e9 + 120, {800, 400});
    EXPECT_EQ(paper.pixelColor(5, 5), PrintLook().surface);
    QImage screen = Plot().toPixmap().toImage();
    EXPECT_EQ(screen.pixelColor(5, 5), ScreenLook().surface);
    // The pixel at 5, 5 lies in the margin; this one is just inside the plot, which has a colour
    // of its own.
    EXPECT_EQ(screen.pixelColor(Area().topLeft() + QPoint(3, 3)), ScreenLook().plot);
    // Wants an exact match, so pixels blended at a line's edge do not count; one in the full
    // colour is enough.
    const auto hasColour = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    };
    for (const QColor& hue : {PrintLook().voltage, PrintLook().temperature, PrintLook().ink, PrintLook().connection})
        EXPECT_TRUE(hasColour(paper, hue)) << hue.name().toStdString();
    for (const QColor& screenOnly : {ScreenLook().surface, ScreenLook().ink})
        EXPECT_FALSE(hasColour(paper, screenOnly)) << screenOnly.name().toStdString();
}

} // namespace
