// The "Сервиз" window: what a technician's visit needs beyond the main window's pages, starting
// with the timed check of the components. Non-modal and one of the main window's own; it drives
// the heater only through the main window, which takes over whenever its own controls are used.
#pragma once

#include <QWidget>
#include <array>

#include "service/ComponentCheck.h"
#include "service/Protocol.h"
#include "service/ProtocolPage.h"
#include "service/SettingsPage.h"
#include "service/StartCheck.h"

class HeaterControl;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class SessionHistory;

class ServiceWindow : public QWidget {
    Q_OBJECT
public:
    // Drives the heater through `control` and is one of `owner`'s windows; destroy it before
    // either. The protocol's chart comes from `history`.
    ServiceWindow(HeaterControl& control, QWidget* owner, const SessionHistory& history);
    ~ServiceWindow() override;

    // Opens it, or brings it to the front.
    void Present();
    // The protocol of the visit so far.
    Protocol CurrentProtocol() const;
    // The durations of the four steps as set.
    std::array<int, ComponentCheck::StepCount> Durations() const;

    struct StepRow {
        QLabel* name;
        QSpinBox* seconds;
        QPushButton* run;
        QLabel* volts; // before / lowest during / after
        QLabel* dip;
        QLabel* celsius; // before / after
        QLabel* outcome;
        QComboBox* verdict;
        QLineEdit* note;
    };

    struct StartRow {
        QLabel* name;
        QSpinBox* limitMinutes;
        QPushButton* run;
        QLabel* timeline;
        QLabel* outcome;
        QComboBox* verdict;
        QLineEdit* note;
    };

    QTabWidget* Pages = nullptr;
    QWidget* CheckPage = nullptr;
    SettingsPage* Settings = nullptr;
    ProtocolPage* ProtocolTab = nullptr;
    std::array<StepRow, ComponentCheck::StepCount> StepRows{};
    StartRow StartCheckRow{};
    QPushButton* RunAllButton = nullptr;
    QPushButton* StopButton = nullptr;
    ComponentCheck* Check = nullptr;
    StartCheck* Start = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildCheckPage();
    void ShowCheck();
    void AddStartRow(QGridLayout* grid, int line);
    void StopAll(const QString& why);
    QImage ChartOfTheCheck() const;
    void KeepDurations() const;

    HeaterControl& control_;
    const SessionHistory& history_;
};
