// The check's start test: START, the time to ignition and to burn 1 with the housing temperature
// at each, then STOP and the time through purge to stopped. It follows the mode readings of the
// poll cycle, on timers, and gives up after a limit.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <vector>

#include "service/ComponentCheck.h"
#include "session/SessionFeed.h"

class HeaterControl;

struct StartEvent {
    QString what;
    int seconds; // since START
    std::optional<int> celsius;
};

struct StartResult {
    StepOutcome outcome = StepOutcome::NotRun;
    QString why; // what went wrong, for any outcome but done
    std::vector<StartEvent> timeline;
    WallClock::time_point from{}, to{};
};

class StartCheck : public CheckRun {
    Q_OBJECT
public:
    static constexpr int DefaultLimitMinutes = 10;
    // How long one minute of the limit lasts; a test shortens it to see the limit run out.
    std::chrono::milliseconds MinuteLength = std::chrono::minutes(1);

    explicit StartCheck(HeaterControl& control, QObject* parent = nullptr);

    // Gives up on burn 1, and then on stopped, after `limitMinutes` each.
    void Run(int limitMinutes);
    // Ends it at once, with STOP when the heater was started.
    void Stop(const QString& why) override;

    bool Active() const override { return phase_ != Phase::Idle; }
    const StartResult& Result() const { return result_; }

    void Read(const Reading& reading) override;
    void Marked(const Marker& marker) override;

private:
    enum class Phase { Idle, Starting, Stopping };

    void Begin();
    void Note(const QString& what);
    // STOP, then the wait for purge and stopped.
    void StopHeater();
    void Finish(StepOutcome outcome, const QString& why);
    void LimitReached();

    Phase phase_ = Phase::Idle;
    StartResult result_;
    int limitMinutes_ = 0;
    std::chrono::steady_clock::time_point started_{};
    bool ignitionSeen_ = false, purgeSeen_ = false;
    std::optional<int> lastCelsius_;
    QTimer limitTimer_;
};
