// What the chart draws over its lines: the heater's mode as a band along the bottom and a line
// at each marker. Each is one layer laid out by pixel column at every paint from what is in
// view, so a week costs the painter no more than an hour does.
#pragma once

#include <limits>
#include <qcustomplot.h>
#include <vector>

#include "ChartLook.h"
#include "ChartReduction.h"

// A mode's name, or its number when it has none, as the band and the cursor show it.
QString ModeText(std::uint8_t mode);

class ModeBand : public QCPLayerable {
public:
    ModeBand(QCPAxisRect* rect, const std::vector<ModeChange>& changes);

    // Where the last mode ends; a live session's lasts on to the view's end.
    double end = std::numeric_limits<double>::infinity();

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* rect_;
    const std::vector<ModeChange>& changes_;
};

class MarkerLines : public QCPLayerable {
public:
    MarkerLines(QCPAxisRect* rect, const std::vector<Marker>& markers);

    const ChartLook* look = &ScreenLook();

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* rect_;
    const std::vector<Marker>& markers_;
};
