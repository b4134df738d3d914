#include "TrendsChart.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <qcustomplot.h>

#include "Readouts.h"
#include "RubyGraphite.h"
#include "SessionHistory.h"

namespace {

// What the view shows while following: the session so far, between these bounds.
constexpr double LeastFollowedSeconds = 2 * 60;
constexpr double MostFollowedSeconds = 10 * 60;
// The band's share of the plot's height, from its bottom.
constexpr double BandTop = 0.93;
// More markers than this in view would only blacken the plot.
constexpr int MostMarkers = 200;
// Wide lines cost the painter dearly per point; above this many in view a line is drawn thin,
// which at that density looks the same.
constexpr int MostPointsForWideLines = 2000;

// The panel's graphite and ruby, with a blue beside the ruby for the voltage.
const QColor VoltageColour(0x5a, 0xa9, 0xff);
const QColor TemperatureColour = RubyGraphite::Colour(RubyGraphite::RubyLabel);
const QColor PlotBackground = RubyGraphite::Colour(RubyGraphite::Sunken);
const QColor SurfaceBackground = RubyGraphite::Colour(RubyGraphite::Window);
const QColor AxisColour = RubyGraphite::Colour(RubyGraphite::LightText);
const QColor GridColour = RubyGraphite::Colour(RubyGraphite::FrameLine);
const QColor CommandColour = RubyGraphite::Colour(RubyGraphite::LightText);
const QColor ConnectionColour(0xf0, 0xc0, 0x40);

void Paint(QCPAxis* axis) {
    axis->setBasePen(QPen(AxisColour));
    axis->setTickPen(QPen(AxisColour));
    axis->setSubTickPen(QPen(AxisColour));
    axis->setTickLabelColor(AxisColour);
    axis->grid()->setPen(QPen(GridColour, 1, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

double Key(WallClock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

QColor ModeColour(std::uint8_t mode) {
    static const std::array<QColor, 5> colours{QColor(0x9a, 0x9a, 0x9a), QColor(0xf0, 0xa0, 0x20),
                                               QColor(0xe0, 0x50, 0x20), QColor(0xb0, 0x20, 0x20),
                                               QColor(0x40, 0x90, 0xd0)};
    return mode < colours.size() ? colours[mode] : QColor(0x60, 0x60, 0x60);
}


QString MarkerText(const Marker& marker) {
    switch (marker.kind) {
    case MarkerKind::Commanded: return QString::fromStdString(marker.label);
    case MarkerKind::ConnectionLost: return QStringLiteral("няма връзка");
    case MarkerKind::ConnectionBack: return QStringLiteral("свързан");
    }
    return {};
}

} // namespace

TrendsChart::TrendsChart(const SessionHistory& history, QWidget* parent)
    : QWidget(parent), history_(history), plot_(new QCustomPlot(this)) {
    plot_->setObjectName("Chart");
    voltage_ = plot_->addGraph(plot_->xAxis, plot_->yAxis);
    voltage_->setName(QStringLiteral("Захранване, V"));
    voltage_->setPen(QPen(VoltageColour));
    temperature_ = plot_->addGraph(plot_->xAxis, plot_->yAxis2);
    temperature_->setName(QStringLiteral("Температура на корпуса, °C"));
    temperature_->setPen(QPen(TemperatureColour));

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    plot_->xAxis->setTicker(ticker);
    plot_->yAxis->setLabel(voltage_->name());
    plot_->yAxis->setLabelColor(VoltageColour);
    plot_->yAxis2->setVisible(true);
    plot_->yAxis2->setLabel(temperature_->name());
    plot_->yAxis2->setLabelColor(TemperatureColour);
    plot_->yAxis->setRange(0, 16);
    plot_->yAxis2->setRange(0, 100);
    const double now = Key(WallClock::now());
    plot_->xAxis->setRange(now - LeastFollowedSeconds, now);
    plot_->setBackground(SurfaceBackground);
    plot_->axisRect()->setBackground(PlotBackground);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) Paint(axis);

    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    // Whatever the user does to the view ends following; the button takes it up again.
    connect(plot_, &QCustomPlot::mouseWheel, this, &TrendsChart::StopFollowing);
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() & Qt::LeftButton) StopFollowing();
    });
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (refreshing_) return;
        FitLineWidths();
        FitValueAxes();
        DrawModeBand();
        DrawMarkers();
    });

    FollowButton = new QPushButton(QStringLiteral("Следвай"), this);
    FollowButton->setObjectName("Follow");
    FollowButton->setToolTip(QStringLiteral("Показва най-новите показания и ги следва"));
    FollowButton->setEnabled(false);
    connect(FollowButton, &QPushButton::clicked, this, &TrendsChart::Follow);
    WholeButton = new QPushButton(QStringLiteral("Цялата сесия"), this);
    WholeButton->setObjectName("WholeSession");
    connect(WholeButton, &QPushButton::clicked, this, &TrendsChart::ShowWholeSession);
    SaveButton = new QPushButton(QStringLiteral("Запис CSV"), this);
    SaveButton->setObjectName("SaveReadings");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FollowButton);
    buttons->addWidget(WholeButton);
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_, 1);
    layout->addLayout(buttons);
}

void TrendsChart::StopFollowing() {
    following_ = false;
    FollowButton->setEnabled(true);
}

void TrendsChart::ShowWholeSession() {
    StopFollowing();
    TakeNewReadings();
    const auto& readings = history_.Readings();
    if (!readings.Empty()) plot_->xAxis->setRange(Key(readings.Oldest().at), std::max(newestKey_, Key(readings.Oldest().at) + 1));
    Refresh();
}

void TrendsChart::Follow() {
    following_ = true;
    FollowButton->setEnabled(false);
    Refresh();
}

void TrendsChart::Refresh() {
    refreshing_ = true;
    TakeNewReadings();
    if (following_) {
        const double end = std::max(newestKey_, Key(WallClock::now()));
        const auto& readings = history_.Readings();
        const double since = readings.Empty() ? end : Key(readings.Oldest().at);
        const double width = std::clamp(end - since, LeastFollowedSeconds, MostFollowedSeconds);
        plot_->xAxis->setRange(end - width, end);
    }
    FitLineWidths();
    FitValueAxes();
    DrawModeBand();
    DrawMarkers();
    refreshing_ = false;
    plot_->replot();
}

void TrendsChart::TakeNewReadings() {
    const auto& readings = history_.Readings();
    // The history forgets what is older than its span; so do the graphs.
    if (!readings.Empty()) {
        const double oldest = Key(readings.Oldest().at);
        voltage_->data()->removeBefore(oldest);
        temperature_->data()->removeBefore(oldest);
    }
    // Newest first, back to the first one already drawn.
    std::size_t first = readings.Size();
    while (first > 0 && Key(readings[first - 1].at) > newestKey_) --first;
    for (std::size_t index = first; index < readings.Size(); ++index) {
        const Reading& reading = readings[index];
        const double key = Key(reading.at);
        if (reading.quantity == Command::ReadVoltage)
            voltage_->addData(key, Readouts::VoltageHundredths(reading.raw) / 100.0);
        else if (reading.quantity == Command::ReadTemperature)
            temperature_->addData(key, Readouts::TemperatureCelsius(reading.raw));
        newestKey_ = key;
    }
}

void TrendsChart::FitLineWidths() {
    const QCPRange view = plot_->xAxis->range();
    for (QCPGraph* graph : {voltage_, temperature_}) {
        const auto inView = graph->data()->findEnd(view.upper) - graph->data()->findBegin(view.lower);
        QPen pen = graph->pen();
        pen.setWidth(inView > MostPointsForWideLines ? 1 : 2);
        graph->setPen(pen);
    }
}

void TrendsChart::FitValueAxes() {
    // The value axes fit what is in view, with a margin, and never shrink to a flat line.
    const auto fit = [](QCPGraph* graph, QCPAxis* axis, double least) {
        bool found = false;
        const QCPRange range = graph->getValueRange(found, QCP::sdBoth, graph->keyAxis()->range());
        if (!found) return;
        const double middle = (range.lower + range.upper) / 2;
        const double half = std::max((range.upper - range.lower) / 2 * 1.15, least / 2);
        axis->setRange(middle - half, middle + half);
    };
    fit(voltage_, plot_->yAxis, 2.0);
    fit(temperature_, plot_->yAxis2, 10.0);
}

void TrendsChart::PlaceOnTime(QCPItemPosition* position) const {
    // Along the time axis, and up the plot as a share of its height.
    position->setTypeX(QCPItemPosition::ptPlotCoords);
    position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    position->setAxes(plot_->xAxis, plot_->yAxis);
}

void TrendsChart::RemoveItems(const char* kind) {
    for (int index = plot_->itemCount() - 1; index >= 0; --index)
        if (plot_->item(index)->property(kind).toBool()) plot_->removeItem(index);
}

void TrendsChart::DrawModeBand() {
    RemoveItems("band");
    const QCPRange view = plot_->xAxis->range();
    const auto& readings = history_.Readings();
    std::optional<std::uint8_t> mode;
    double from = 0;
    const auto close = [&](double to) {
        if (!mode || to < view.lower || from > view.upper) return;
        auto* band = new QCPItemRect(plot_);
        band->setProperty("band", true);
        band->setClipToAxisRect(true);
        for (QCPItemPosition* corner : {band->topLeft, band->bottomRight}) PlaceOnTime(corner);
        band->topLeft->setCoords(std::max(from, view.lower), BandTop);
        band->bottomRight->setCoords(std::min(to, view.upper), 1.0);
        band->setPen(Qt::NoPen);
        band->setBrush(ModeColour(*mode));
        auto* name = new QCPItemText(plot_);
        name->setProperty("band", true);
        name->setClipToAxisRect(true);
        PlaceOnTime(name->position);
        name->position->setCoords((std::max(from, view.lower) + std::min(to, view.upper)) / 2, (BandTop + 1) / 2);
        const QString known = Readouts::ModeName(*mode);
        name->setText(known.isEmpty() ? QString::number(*mode) : known);
        name->setColor(Qt::white);
        // A name wider than its stretch of the band would run into the next one.
        const double pixels = plot_->xAxis->coordToPixel(std::min(to, view.upper)) -
                              plot_->xAxis->coordToPixel(std::max(from, view.lower));
        name->setVisible(QFontMetrics(name->font()).horizontalAdvance(name->text()) + 6 < pixels);
    };
    for (const Reading& reading : readings) {
        if (reading.quantity != Command::QueryMode) continue;
        const double key = Key(reading.at);
        if (mode && *mode == reading.raw) continue;
        close(key);
        mode = reading.raw;
        from = key;
    }
    close(std::max(newestKey_, view.upper));
}

void TrendsChart::DrawMarkers() {
    RemoveItems("marker");
    const QCPRange view = plot_->xAxis->range();
    const auto& markers = history_.Markers();
    int drawn = 0;
    for (std::size_t index = markers.Size(); index > 0 && drawn < MostMarkers; --index) {
        const Marker& marker = markers[index - 1];
        const double key = Key(marker.at);
        if (key > view.upper) continue;
        if (key < view.lower) break;
        ++drawn;
        const QColor colour = marker.kind == MarkerKind::Commanded ? CommandColour : ConnectionColour;
        auto* line = new QCPItemLine(plot_);
        line->setProperty("marker", true);
        for (QCPItemPosition* end : {line->start, line->end}) PlaceOnTime(end);
        line->start->setCoords(key, 0);
        line->end->setCoords(key, BandTop);
        line->setPen(QPen(colour, 1, Qt::DashLine));
        auto* label = new QCPItemText(plot_);
        label->setProperty("marker", true);
        PlaceOnTime(label->position);
        label->position->setCoords(key, 0.02 + 0.05 * (drawn % 4));
        // Near the right edge a label goes left of its line, or the plot's edge would cut it.
        const bool nearEnd = key > view.lower + 0.8 * view.size();
        label->setPositionAlignment((nearEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        label->setText(MarkerText(marker));
        label->setColor(colour);
        label->setPadding(nearEnd ? QMargins(0, 0, 3, 0) : QMargins(3, 0, 0, 0));
    }
}
