/*
 * Plots supply voltage and housing temperature over time, with mode and marker overlays, for a
 * live session or a finished recording. A null history_ means a recording, whose points are filled
 * once in the constructor; a live chart pulls new ones in TakeNewReadings. Refresh is the full
 * pass: take readings, move the view if following, Redraw, replot. Redraw reduces the stored
 * series to the plot's width and refits the value axes, and also runs when the x range changes or
 * the widget is resized. Keys are times in seconds, and the series must stay sorted by them for
 * the binary searches.
 */
#include "trends/TrendsChart.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "common/Readouts.h"
#include "common/WholeFile.h"
#include "control/RecordingCsv.h"
#include "session/SessionHistory.h"
#include "trends/ChartLook.h"
#include "trends/ChartOverlays.h"
#include "widgets/ReplaceQuestion.h"

namespace {

// What the view shows while following: the session so far, between these bounds.
constexpr double LeastFollowedSeconds = 2 * 60;
constexpr double MostFollowedSeconds = 10 * 60;
// Wide and smoothed lines cost the painter dearly per point; above this many in view a line is
// drawn thin and unsmoothed, which at that density looks the same.
constexpr int MostPointsForWideLines = 2000;

// Without a zero-line pen of its own, the line at 0 is drawn like the rest of the grid.
void Paint(QCPAxis* axis, const ChartLook& look) {
    axis->setBasePen(QPen(look.ink));
    axis->setTickPen(QPen(look.ink));
    axis->setSubTickPen(QPen(look.ink));
    axis->setTickLabelColor(look.ink);
    axis->grid()->setPen(QPen(look.grid, 1, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

// Changes the colour alone, so the width chosen by Show survives a change of look.
void Tint(QCPGraph* graph, const QColor& colour) {
    QPen pen = graph->pen();
    pen.setColor(colour);
    graph->setPen(pen);
}

QString Decimal(double value, int decimals) {
    return QLocale::system().toString(value, 'f', decimals);
}

// The latest point at or before `key`, if there is one.
const ChartPoint* Latest(const std::vector<ChartPoint>& points, double key) {
    // upper_bound finds the first point after `key`, and the one before it is the answer: with
    // points at 10, 20 and 30, key 25 gives 20, key 20 gives 20 itself and key 5 gives null. The
    // pointer goes into the vector and holds only until that changes.
    const auto after = std::upper_bound(points.begin(), points.end(), key,
                                        [](double at, const ChartPoint& point) { return at < point.key; });
    return after == points.begin() ? nullptr : &*(after - 1);
}

// Replaces the graph's data with what `columns` pixels can show. The full series stays in the
// chart, so zooming in brings the detail back.
void Show(QCPGraph* graph, const std::vector<ChartPoint>& points, const QCPRange& view, int columns) {
    const std::vector<ChartPoint> reduced = ReduceToColumns(points, view.lower, view.upper, columns);
    QVector<QCPGraphData> data;
    data.reserve(qsizetype(reduced.size()));
    for (const ChartPoint& point : reduced) data.append(QCPGraphData(point.key, point.value));
    // `true` tells the plot the points are already sorted by key, so it skips sorting; the
    // reduction has to keep their order.
    graph->data()->set(data, true);
    // Counts the stored points in view, not the reduced ones: 2000 still give a wide, smoothed
    // line, 2001 a thin one.
    const bool dense = PointsBetween(points, view.lower, view.upper).size() > MostPointsForWideLines;
    QPen pen = graph->pen();
    pen.setWidth(dense ? 1 : 2);
    graph->setPen(pen);
    graph->setAntialiased(!dense);
}

} // namespace

// Opens on the last two minutes, before any reading has been taken.
TrendsChart::TrendsChart(const SessionHistory& history, QWidget* parent) : TrendsChart(&history, parent) {
    const double now = ChartKey(WallClock::now());
    plot_->xAxis->setRange(now - LeastFollowedSeconds, now);
}

// The delegated constructor has already built the graphs and overlays; the series are filled
// afterwards and drawn by ShowWholeSession at the end. A row may lack any of its values, so the
// series can differ in length.
TrendsChart::TrendsChart(const Recording& recording, QWidget* parent) : TrendsChart(nullptr, parent) {
    volts_.reserve(recording.rows.size());
    celsius_.reserve(recording.rows.size());
    for (const RecordedRow& row : recording.rows) {
        const double key = ChartKey(row.at);
        if (row.volts) volts_.push_back({key, *row.volts});
        if (row.celsius) celsius_.push_back({key, *row.celsius});
        if (row.mode) AddMode(key, *row.mode);
    }
    markers_ = recording.markers;
    if (!recording.rows.empty()) newestKey_ = ChartKey(recording.rows.back().at);
    // A marker may come after the last row; the later of the two ends the recording, so the whole
    // view reaches that marker too.
    if (!markers_.empty()) newestKey_ = std::max(newestKey_, ChartKey(markers_.back().at));
    // A recording's last mode ends with the recording.
    band_->end = newestKey_;
    ShowWholeSession();
}

// The order of the steps matters: BuildAxes takes its labels from the graphs' names, ApplyLook
// colours the graphs and the marker lines, and BuildButtons puts Cursor into its row.
TrendsChart::TrendsChart(const SessionHistory* history, QWidget* parent)
    : QWidget(parent), history_(history), plot_(new QCustomPlot(this)) {
    plot_->setObjectName("Chart");
    BuildGraphs();
    BuildAxes();
    BuildOverlays();
    ApplyLook(ScreenLook());
    BuildCursor();
    BuildButtons();
    // SavePictureAsked talks to the user only through these three functions, so replacing them
    // changes or silences its dialogs.
    PictureDialog = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QString(), suggested, QStringLiteral("PNG (*.png)"));
    };
    ShowError = [this](const QString& error) { QMessageBox::critical(this, window()->windowTitle(), error); };
    ConfirmReplace = [this](const QString& fileName) { return AskReplace(this, fileName); };
}

// Both graphs share the time axis, but volts are read on the left axis and degrees on the right.
void TrendsChart::BuildGraphs() {
    voltage_ = plot_->addGraph(plot_->xAxis, plot_->yAxis);
    voltage_->setName(QStringLiteral("Захранване, V"));
    temperature_ = plot_->addGraph(plot_->xAxis, plot_->yAxis2);
    temperature_->setName(QStringLiteral("Температура на корпуса, °C"));
}

void TrendsChart::BuildAxes() {
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    plot_->yAxis->setLabel(voltage_->name());
    plot_->yAxis2->setVisible(true);
    plot_->yAxis2->setLabel(temperature_->name());
    // Starting ranges, kept until FitValueAxes finds data in view.
    plot_->yAxis->setRange(0, 16);
    plot_->yAxis2->setRange(0, 100);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Only time can be dragged and zoomed: the value axes are refitted by Redraw, which would
    // override a vertical move.
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    // Dragging, zooming and setRange all arrive here. Refresh sets refreshing_ because it calls
    // Redraw itself after moving the range; without the flag the work would be done twice.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!refreshing_) Redraw();
    });
}

void TrendsChart::BuildOverlays() {
    band_ = new ModeBand(plot_->axisRect(), modes_);
    markerLines_ = new MarkerLines(plot_->axisRect(), markers_);
}

void TrendsChart::ApplyLook(const ChartLook& look) {
    Tint(voltage_, look.voltage);
    Tint(temperature_, look.temperature);
    plot_->yAxis->setLabelColor(look.voltage);
    plot_->yAxis2->setLabelColor(look.temperature);
    plot_->setBackground(look.surface);
    plot_->axisRect()->setBackground(look.plot);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) Paint(axis, look);
    // Only the address is kept, so the look passed in must outlive its use by the marker lines.
    markerLines_->look = &look;
}

void TrendsChart::BuildCursor() {
    Cursor = new QLabel(this);
    Cursor->setObjectName("Cursor");
    // Whatever the user does to the view ends following; the button takes it up again.
    connect(plot_, &QCustomPlot::mouseWheel, this, &TrendsChart::StopFollowing);
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        // A plain move only updates the text under the plot; with the left button down it is a
        // drag of the view.
        if (event->buttons() & Qt::LeftButton) StopFollowing();
        Cursor->setText(CursorText(plot_->xAxis->pixelToCoord(event->position().x())));
    });
}

// Follow, open and CSV buttons exist only for a live session and stay null for a recording, so
// code shared by both kinds must check them first, as StopFollowing does.
void TrendsChart::BuildButtons() {
    auto* buttons = new QHBoxLayout;
    if (history_) {
        FollowButton = new QPushButton(QStringLiteral("Следвай"), this);
        FollowButton->setObjectName("Follow");
        FollowButton->setToolTip(QStringLiteral("Показва най-новите показания и ги следва"));
        FollowButton->setEnabled(false);
        connect(FollowButton, &QPushButton::clicked, this, &TrendsChart::Follow);
        buttons->addWidget(FollowButton);
    }
    WholeButton = new QPushButton(history_ ? QStringLiteral("Цялата сесия") : QStringLiteral("Целият запис"), this);
    WholeButton->setObjectName("WholeSession");
    connect(WholeButton, &QPushButton::clicked, this, &TrendsChart::ShowWholeSession);
    buttons->addWidget(WholeButton);
    buttons->addWidget(Cursor, 1, Qt::AlignCenter);
    if (history_) {
        OpenButton = new QPushButton(QStringLiteral("Отвори запис..."), this);
        OpenButton->setObjectName("OpenRecording");
        OpenButton->setToolTip(QStringLiteral("Показва запис или изнесени показания в отделен прозорец"));
        buttons->addWidget(OpenButton);
        SaveButton = new QPushButton(QStringLiteral("Запис CSV"), this);
        SaveButton->setObjectName("SaveReadings");
        buttons->addWidget(SaveButton);
    }
    PictureButton = new QPushButton(QStringLiteral("Запис картина"), this);
    PictureButton->setObjectName("SavePicture");
    connect(PictureButton, &QPushButton::clicked, this, &TrendsChart::SavePictureAsked);
    buttons->addWidget(PictureButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_, 1);
    layout->addLayout(buttons);
}

void TrendsChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The graphs hold what the old width could show.
    Redraw();
}

void TrendsChart::StopFollowing() {
    following_ = false;
    if (FollowButton) FollowButton->setEnabled(true);
}

// A live session reaches up to now even when the last reading is older, so the followed view keeps
// moving and the cursor can read the time since. A recording ends at its last row or marker.
double TrendsChart::NewestKey() const {
    return history_ ? std::max(newestKey_, ChartKey(WallClock::now())) : newestKey_;
}

// Following has to end first, or Refresh would put its own range over this one. Readings are taken
// before the bounds are computed so that newestKey_ is current.
void TrendsChart::ShowWholeSession() {
    StopFollowing();
    TakeNewReadings();
    double oldest = newestKey_;
    for (const auto* points : {&volts_, &celsius_})
        if (!points->empty()) oldest = std::min(oldest, points->front().key);
    if (!modes_.empty()) oldest = std::min(oldest, modes_.front().key);
    if (!markers_.empty()) oldest = std::min(oldest, ChartKey(markers_.front().at));
    // A session with a single moment, say key 100, gets the view 100 to 101 instead of one of no
    // width.
    if (newestKey_ > 0) plot_->xAxis->setRange(oldest, std::max(newestKey_, oldest + 1));
    Refresh();
}

// Needs a live chart: FollowButton is used without a check.
void TrendsChart::Follow() {
    following_ = true;
    FollowButton->setEnabled(false);
    Refresh();
}

void TrendsChart::Refresh() {
    refreshing_ = true;
    TakeNewReadings();
    if (following_ && history_) {
        const double end = NewestKey();
        const auto& readings = history_->Readings();
        const double since = readings.Empty() ? end : ChartKey(readings.Oldest().at);
        // A session 30 seconds old shows 2 minutes, one of 5 minutes shows all 5, and one of an
        // hour shows its last 10.
        const double width = std::clamp(end - since, LeastFollowedSeconds, MostFollowedSeconds);
        plot_->xAxis->setRange(end - width, end);
    }
    Redraw();
    refreshing_ = false;
    plot_->replot();
}

// Updates the graphs' data and axes without painting; Refresh calls replot afterwards. The ticker
// cast relies on BuildAxes having installed a date ticker.
void TrendsChart::Redraw() {
    const QCPRange view = plot_->xAxis->range();
    // Beyond a day in view the date matters more than the second.
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ticker->setDateTimeFormat(view.size() > 24 * 3600 ? QStringLiteral("dd.MM\nHH:mm") : QStringLiteral("HH:mm:ss"));
    // At least one column, even while the widget has no width.
    const int columns = std::max(plot_->width(), 1);
    Show(voltage_, volts_, view, columns);
    Show(temperature_, celsius_, view, columns);
    FitValueAxes();
}

// Stores changes, not readings: mode 1 at 10 and 11, then 2 at 12, leaves two entries, at 10 and
// 12. A mode lasts until the next entry.
void TrendsChart::AddMode(double key, std::uint8_t mode) {
    if (modes_.empty() || modes_.back().mode != mode) modes_.push_back({key, mode});
}

void TrendsChart::TakeNewReadings() {
    if (!history_) return;
    const auto& readings = history_->Readings();
    // The history forgets what is older than its span; so does the chart, keeping the mode that
    // was on when the oldest reading came.
    if (!readings.Empty()) {
        // With mode changes at 0, 100 and 300 and the oldest reading at 150, the entry at 0 goes
        // and the one at 100 stays, since it was still on at 150.
        const double oldest = ChartKey(readings.Oldest().at);
        for (auto* points : {&volts_, &celsius_})
            points->erase(points->begin(), std::lower_bound(points->begin(), points->end(), oldest,
                                                             [](const ChartPoint& p, double key) { return p.key < key; }));
        while (modes_.size() > 1 && modes_[1].key <= oldest) modes_.erase(modes_.begin());
    }
    const auto& markers = history_->Markers();
    if (!markers.Empty()) std::erase_if(markers_, [&](const Marker& m) { return m.at < markers.Oldest().at; });
    // Newest first, back to the first one already taken.
    std::size_t first = readings.Size();
    while (first > 0 && ChartKey(readings[first - 1].at) > newestKey_) --first;
    // Goes forward again from the first new reading, so points are appended in time order.
    for (std::size_t index = first; index < readings.Size(); ++index) {
        const Reading& reading = readings[index];
        const double key = ChartKey(reading.at);
        // Voltage is counted in hundredths: 1250 is plotted as 12.5 V.
        if (reading.quantity == Command::ReadVoltage)
            volts_.push_back({key, Readouts::VoltageHundredths(reading.raw) / 100.0});
        else if (reading.quantity == Command::ReadTemperature)
            celsius_.push_back({key, double(Readouts::TemperatureCelsius(reading.raw))});
        else if (reading.quantity == Command::QueryMode)
            AddMode(key, reading.raw);
        // Moves on for a quantity that is not plotted too, so such a reading is not looked at
        // again.
        newestKey_ = key;
    }
    std::size_t firstMarker = markers.Size();
    // Markers are matched by their own times rather than newestKey_, since a marker can be older
    // than the newest reading and still not be taken.
    const auto taken = markers_.empty() ? WallClock::time_point{} : markers_.back().at;
    while (firstMarker > 0 && markers[firstMarker - 1].at > taken) --firstMarker;
    for (std::size_t index = firstMarker; index < markers.Size(); ++index) markers_.push_back(markers[index]);
}

void TrendsChart::FitValueAxes() {
    // The value axes fit what is in view, with a margin, and never shrink to a flat line; the
    // mode band gets a strip of its own under them, so it hides no value.
    const auto fit = [](QCPGraph* graph, QCPAxis* axis, double least) {
        bool found = false;
        // Looks at the data Show has just put into the graph, within the visible time only, so
        // Redraw must call Show first.
        const QCPRange range = graph->getValueRange(found, QCP::sdBoth, graph->keyAxis()->range());
        // Nothing in view: the axis keeps its last range.
        if (!found) return;
        // Temperatures from 20 to 60 give 40 * 1.15 = 46 degrees, centred as 17 to 63. Voltages
        // from 12.0 to 12.4 would give only 0.46 V, so the least of 2 V applies: 11.2 to 13.2.
        const double shown = std::max((range.upper - range.lower) * 1.15, least);
        const double upper = (range.lower + range.upper + shown) / 2;
        // Only the lower end moves: the values keep a 1 - ModeBandShare part of the axis and the
        // band gets the rest below.
        axis->setRange(upper - shown / (1 - ModeBandShare), upper);
    };
    fit(voltage_, plot_->yAxis, 2.0);
    fit(temperature_, plot_->yAxis2, 10.0);
}

// Empty before the first point or mode and past the end of the data. In between, a quantity shows
// its latest value at or before `key`, and is left out if it has none yet.
QString TrendsChart::CursorText(double key) const {
    const bool before = [&] {
        for (const auto* points : {&volts_, &celsius_})
            if (!points->empty() && points->front().key <= key) return false;
        return modes_.empty() || modes_.front().key > key;
    }();
    if (before || key > NewestKey()) return {};
    const auto ms = qint64(std::llround(key * 1000));
    QStringList parts{QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))};
    if (const ChartPoint* volts = Latest(volts_, key)) parts << Decimal(volts->value, 2) + QStringLiteral(" V");
    if (const ChartPoint* celsius = Latest(celsius_, key)) parts << Decimal(celsius->value, 0) + QStringLiteral(" °C");
    const auto mode = std::upper_bound(modes_.begin(), modes_.end(), key,
                                       [](double at, const ModeChange& change) { return at < change.key; });
    if (mode != modes_.begin()) parts << ModeText(std::prev(mode)->mode);
    return parts.join(QStringLiteral("   "));
}

// The PNG is made in memory first, so a picture that cannot be rendered leaves an existing file
// untouched.
bool TrendsChart::SavePicture(const QString& fileName, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!plot_->toPixmap().save(&buffer, "PNG")) {
        error = QStringLiteral("Картината не може да се направи.");
        return false;
    }
    return WriteWholeFile(fileName, bytes, error);
}

void TrendsChart::SavePictureAsked() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    const QString typed = PictureDialog(QStringLiteral("графика-") + stamp + ".png");
    if (typed.isEmpty()) return;
    const QString fileName = WithExtension(typed, QStringLiteral(".png"));
    // The file dialog asked about the name as typed. If the extension changed it, the file that
    // would be overwritten is a different one, and the user has to be asked again.
    if (fileName != typed && QFileInfo::exists(fileName) && !ConfirmReplace(fileName)) return;
    QString error;
    if (!SavePicture(fileName, error)) ShowError(error);
}

// Draws in the print look and then puts the screen look back. The time range stays at the asked
// span; a following chart moves back to its own at the next Refresh.
QImage TrendsChart::PictureOf(double fromSeconds, double toSeconds, QSize size) {
    ApplyLook(PrintLook());
    plot_->xAxis->setRange(fromSeconds, toSeconds);
    plot_->replot();
    QImage picture = plot_->toPixmap(size.width(), size.height()).toImage();
    ApplyLook(ScreenLook());
    // Queued, so the screen is repainted once control is back in the event loop and the caller
    // does not wait for it.
    plot_->replot(QCustomPlot::rpQueuedReplot);
    return picture;
}
