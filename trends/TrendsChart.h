// The "Графика" page: supply voltage and housing temperature over clock time, the heater's mode
// as a coloured band along the bottom, and a line where a command was given or the connection
// changed. It follows the newest reading until the user zooms or drags.
#pragma once

#include <QWidget>
#include <cstddef>

class QCustomPlot;
class QCPGraph;
class QCPItemPosition;
class QPushButton;
class SessionHistory;

class TrendsChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendsChart(const SessionHistory& history, QWidget* parent = nullptr);

    // Takes the readings added since the last call and redraws.
    void Refresh();
    bool Following() const { return following_; }
    void Follow();
    // Everything the history holds, and no following.
    void ShowWholeSession();

    QCustomPlot* Plot() const { return plot_; }
    QCPGraph* Voltage() const { return voltage_; }
    QCPGraph* Temperature() const { return temperature_; }
    QPushButton* FollowButton = nullptr;
    QPushButton* WholeButton = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    void StopFollowing();
    void TakeNewReadings();
    void FitLineWidths();
    void FitValueAxes();
    void PlaceOnTime(QCPItemPosition* position) const;
    // The items this chart made of that kind ("band" or "marker"), to be laid out afresh.
    void RemoveItems(const char* kind);
    void DrawModeBand();
    void DrawMarkers();

    const SessionHistory& history_;
    QCustomPlot* plot_ = nullptr;
    QCPGraph* voltage_ = nullptr;
    QCPGraph* temperature_ = nullptr;
    bool following_ = true;
    // Refresh draws once, whatever range changes it makes on the way.
    bool refreshing_ = false;
    // The time of the newest reading already in the graphs, in seconds since the epoch.
    double newestKey_ = 0;
};
