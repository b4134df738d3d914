#include "trends/ChartOverlays.h"

#include <QFontMetrics>
#include <array>

#include "common/Readouts.h"

namespace {

// Where the band begins, as a share of the plot's height from its top.
constexpr double BandTop = 1 - ModeBandShare;
// More markers than this in view would only blacken the plot.
constexpr int MostMarkers = 200;
// Labels are staggered over this many rows, so neighbouring ones need not overlap.
constexpr int LabelRows = 4;
constexpr int LabelGap = 3;

} // namespace

QString ModeText(std::uint8_t mode) {
    const QString known = Readouts::ModeName(mode);
    return known.isEmpty() ? QString::number(mode) : known;
}

void ModeBand::draw(QCPPainter* painter) {
    const QRect area = rect_->rect();
    const QCPRange view = rect_->axis(QCPAxis::atBottom)->range();
    const int top = area.top() + int(BandTop * area.height());
    painter->setFont(mParentPlot->font());
    const QFontMetrics metrics(painter->font());
    for (const BandRun& run : BandColumns(changes_, end, view.lower, view.upper, area.width())) {
        const QRect stretch(area.left() + run.first, top, run.last - run.first + 1, area.bottom() + 1 - top);
        painter->fillRect(stretch, ModeColour(run.mode));
        // A name wider than its stretch would run into the next one.
        const QString name = ModeText(run.mode);
        if (metrics.horizontalAdvance(name) + 2 * LabelGap >= stretch.width()) continue;
        painter->setPen(Qt::white);
        painter->drawText(stretch, Qt::AlignCenter, name);
    }
}

void MarkerLines::draw(QCPPainter* painter) {
    const QRect area = rect_->rect();
    QCPAxis* time = rect_->axis(QCPAxis::atBottom);
    const QCPRange view = time->range();
    const double bottom = area.top() + BandTop * area.height();
    painter->setFont(mParentPlot->font());
    const QFontMetrics metrics(painter->font());
    // Newest first, so each row's labels are placed from the right; a label that would overlap
    // the one to its right is left out, its line still drawn.
    std::array<int, LabelRows> freeLeftOf;
    freeLeftOf.fill(std::numeric_limits<int>::max());
    const auto drawn = MarkersToDraw(markers_, view.lower, view.upper, area.width(), MostMarkers);
    for (std::size_t order = 0; order < drawn.size(); ++order) {
        const Marker& marker = markers_[drawn[order]];
        const double x = time->coordToPixel(ChartKey(marker.at));
        const QColor colour = marker.kind == MarkerKind::Commanded ? look->ink : look->connection;
        painter->setPen(QPen(colour, 1, Qt::DashLine));
        painter->drawLine(QLineF(x, area.top(), x, bottom));

        const QString text = QString::fromStdString(MarkerText(marker));
        const int width = metrics.horizontalAdvance(text);
        // Near the right edge a label goes left of its line, or the plot's edge would cut it.
        const bool nearEnd = x > area.left() + 0.8 * area.width();
        const int left = nearEnd ? int(x) - LabelGap - width : int(x) + LabelGap;
        const std::size_t row = order % LabelRows;
        if (left + width >= freeLeftOf[row]) continue;
        freeLeftOf[row] = left - LabelGap;
        const int y = area.top() + int((0.02 + 0.05 * double(row)) * area.height());
        painter->setPen(colour);
        painter->drawText(QRect(left, y, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
    }
}
