// What the chart draws over its lines: the heater's mode as a band along the bottom and a line
// at each marker. Each is one layer laid out by pixel column at every paint from what is in
// view, so a week costs the painter no more than an hour does.
#pragma once

#include <limits>
#include <optional>
#include <qcustomplot.h>
#include <vector>

#include "trends/ChartLook.h"
#include "trends/ChartReduction.h"

// A mode's name, or its number when it has none, as the band and the cursor show it.
QString ModeText(std::uint8_t mode);

// A layer over the plot's axis rectangle, clipped to it and drawn on whole pixels.
class AxisRectLayer : public QCPLayerable {
public:
    explicit AxisRectLayer(QCPAxisRect* rect) : QCPLayerable(rect->parentPlot()), rect_(rect) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    QRect clipRect() const override { return rect_->rect(); }

    QCPAxisRect* rect_;
};

// The mode band's share of the plot's height, at its bottom; the lines are fitted above it.
inline constexpr double ModeBandShare = 0.07;

class ModeBand : public AxisRectLayer {
public:
    ModeBand(QCPAxisRect* rect, const std::vector<ModeChange>& changes) : AxisRectLayer(rect), changes_(changes) {}

    // Where the last mode ends; a live session's lasts on to the view's end.
    double end = std::numeric_limits<double>::infinity();

protected:
    void draw(QCPPainter* painter) override;

private:
    const std::vector<ModeChange>& changes_;
};

struct MarkerLabel {
    double x;  // of its line
    int width; // of its text
};

// Where each label goes in `area`, newest first as MarkersToDraw gives them: right of its line,
// or left of it near the right edge; staggered over rows a text's height apart, and left out
// (none) where it would overlap one already placed. No two places overlap.
std::vector<std::optional<QRect>> MarkerLabelPlaces(const std::vector<MarkerLabel>& labels, const QRect& area,
                                                    int textHeight);

class MarkerLines : public AxisRectLayer {
public:
    MarkerLines(QCPAxisRect* rect, const std::vector<Marker>& markers) : AxisRectLayer(rect), markers_(markers) {}

    const ChartLook* look = &ScreenLook();

protected:
    void draw(QCPPainter* painter) override;

private:
    const std::vector<Marker>& markers_;
};
