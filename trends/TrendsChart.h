// The "Графика" page: supply voltage and housing temperature over clock time, the heater's mode
// as a coloured band along the bottom, and a line where a command was given or the connection
// changed. Live, it follows the newest reading of the session until the user zooms or drags;
// reopened, it shows a recording whole. A cursor reads out what was known under the mouse.
#pragma once

#include <QImage>

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "session/SessionFeed.h"
#include "trends/ChartReduction.h"

class QCustomPlot;
class QCPGraph;
class QLabel;
class MarkerLines;
class ModeBand;
class QPushButton;
class SessionHistory;
struct ChartLook;
struct Recording;

class TrendsChart : public QWidget {
    Q_OBJECT
public:
    // The session so far and what it adds on each Refresh.
    explicit TrendsChart(const SessionHistory& history, QWidget* parent = nullptr);
    // A recording read back, whole in view.
    explicit TrendsChart(const Recording& recording, QWidget* parent = nullptr);

    // Takes the readings added since the last call and redraws.
    void Refresh();
    void Follow();
    // Everything there is, and no following.
    void ShowWholeSession();
    // Time, voltage, temperature and mode as known at `key` (seconds since the epoch); empty
    // outside what there is.
    QString CursorText(double key) const;
    // The chart as shown, as PNG; false with the reason.
    bool SavePicture(const QString& fileName, QString& error);

    // The chart between two times (seconds since the epoch), drawn into an image of `size` in the
    // colours of a printed page.
    QImage PictureOf(double fromSeconds, double toSeconds, QSize size);
    QCPGraph* Voltage() const { return voltage_; }
    QCPGraph* Temperature() const { return temperature_; }
    QPushButton* FollowButton = nullptr;
    QPushButton* WholeButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PictureButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QLabel* Cursor = nullptr;

    // Given a suggested name, returns the chosen one or an empty text when cancelled; and shows
    // why a picture could not be written. Tests replace them.
    std::function<QString(const QString& suggested)> PictureDialog;
    std::function<void(const QString& error)> ShowError;
    // Asked before ".png" added to the name typed makes it an existing file's.
    std::function<bool(const QString& fileName)> ConfirmReplace;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit TrendsChart(const SessionHistory* history, QWidget* parent);
    void BuildGraphs();
    void BuildAxes();
    void BuildOverlays();
    void BuildCursor();
    void BuildButtons();
    void ApplyLook(const ChartLook& look);
    void StopFollowing();
    void TakeNewReadings();
    void AddMode(double key, std::uint8_t mode);
    void Redraw();
    void FitValueAxes();
    void SavePictureAsked();
    double NewestKey() const;

    const SessionHistory* history_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QCPGraph* voltage_ = nullptr;
    QCPGraph* temperature_ = nullptr;
    ModeBand* band_ = nullptr;
    MarkerLines* markerLines_ = nullptr;
    // Everything there is, in time order; the graphs hold only what their width can show of it.
    std::vector<ChartPoint> volts_;
    std::vector<ChartPoint> celsius_;
    std::vector<ModeChange> modes_;
    std::vector<Marker> markers_;
    bool following_ = true;
    // Refresh draws once, whatever range changes it makes on the way.
    bool refreshing_ = false;
    // The time of the newest reading or marker already taken, in seconds since the epoch.
    double newestKey_ = 0;
};
