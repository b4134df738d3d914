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

std::vector<std::optional<QRect>> MarkerLabelPlaces(const std::vector<MarkerLabel>& labels, const QRect& area,
                                                    int textHeight) {
    // Placed from the right, so a label that would overlap the one to its right in its row is
    // left out, its line still drawn.
    std::array<int, LabelRows> freeLeftOf;
    freeLeftOf.fill(std::numeric_limits<int>::max());
    std::vector<std::optional<QRect>> places;
    for (std::size_t order = 0; order < labels.size(); ++order) {
        const auto [x, width] = labels[order];
        // Near the right edge a label goes left of its line, or the plot's edge would cut it.
        const bool nearEnd = x > area.left() + 0.8 * area.width();
        const int left = nearEnd ? int(x) - LabelGap - width : int(x) + LabelGap;
        const std::size_t row = order % LabelRows;
        if (left + width >= freeLeftOf[row]) {
            places.emplace_back();
            continue;
        }
        freeLeftOf[row] = left - LabelGap;
        places.emplace_back(QRect(left, area.top() + LabelGap + int(row) * (textHeight + 1), width + 1, textHeight));
    }
    return places;
}

void MarkerLines::draw(QCPPainter* painter) {
    const QRect area = rect_->rect();
    QCPAxis* time = rect_->axis(QCPAxis::atBottom);
    const QCPRange view = time->range();
    const double bottom = area.top() + BandTop * area.height();
    painter->setFont(mParentPlot->font());
    const QFontMetrics metrics(painter->font());
    const auto drawn = MarkersToDraw(markers_, view.lower, view.upper, area.width(), MostMarkers);
    std::vector<MarkerLabel> labels;
    std::vector<QString> texts;
    for (const std::size_t index : drawn) {
        texts.push_back(QString::fromStdString(MarkerText(markers_[index])));
        labels.push_back({time->coordToPixel(ChartKey(markers_[index].at)), metrics.horizontalAdvance(texts.back())});
    }
    const auto places = MarkerLabelPlaces(labels, area, metrics.height());
    for (std::size_t order = 0; order < drawn.size(); ++order) {
        const Marker& marker = markers_[drawn[order]];
        const QColor colour = marker.kind == MarkerKind::Commanded ? look->ink : look->connection;
        painter->setPen(QPen(colour, 1, Qt::DashLine));
        painter->drawLine(QLineF(labels[order].x, area.top(), labels[order].x, bottom));
        if (!places[order]) continue;
        painter->setPen(colour);
        painter->drawText(*places[order], Qt::AlignLeft | Qt::AlignTop, texts[order]);
    }
}
