// The "Обмен" page: one row per exchange attempt and per chunk that came outside any, newest at
// the bottom and kept in view unless the user scrolled away; a filter by command and a pause.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstddef>
#include <cstdint>

class QComboBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class SessionHistory;

// A command code as the monitor shows it: the code and what the command does.
QString CommandShown(std::uint8_t code);

// The history's exchanges as table rows. Rows are numbered from the first exchange the model
// still shows, so rows keep their place while the history forgets its oldest.
class ExchangeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, CommandColumn, Request, Reply, RoundTrip, Outcome, ColumnCount };

    explicit ExchangeModel(const SessionHistory& history, QObject* parent = nullptr);

    // Takes in what the history gained and lets go of what it forgot.
    void Sync();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const SessionHistory& history_;
    // Numbers of the first and one past the last shown exchange, counted since the start.
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

class ExchangeMonitor : public QWidget {
    Q_OBJECT
public:
    explicit ExchangeMonitor(const SessionHistory& history, QWidget* parent = nullptr);

    void Refresh();

    ExchangeModel* Model = nullptr;
    QSortFilterProxyModel* Filtered = nullptr;
    QTableView* Table = nullptr;
    QComboBox* CommandFilter = nullptr;
    QPushButton* PauseButton = nullptr;
    QPushButton* SaveButton = nullptr;

private:
    void SetPaused(bool paused);

    bool paused_ = false;
};
