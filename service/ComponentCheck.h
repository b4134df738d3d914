// The timed check of the four actuators: each switched on through the panel's one record of what
// is on, held for its time while the poll cycle goes on, switched off, and measured by the
// readings the poll cycle takes before, during and after. Everything runs on timers and on
// what the session feed reports, so both windows stay responsive; nothing waits in a loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "control/HeaterControl.h"
#include "service/CheckRun.h"
#include "session/SessionFeed.h"

// Refused: not begun, as the heater was not at rest; `why` says so.
enum class StepOutcome { NotRun, Running, Done, NotConfirmed, Interrupted, Refused };

// Why the check may not begin now, in words for its row; empty when it may.
QString WhyNotBegin(const HeaterControl& control);

struct StepFigures {
    // Supply voltage in hundredths of a volt, housing temperature in degrees Celsius.
    std::optional<int> voltsBefore{}, voltsLowest{}, voltsAfter{};
    std::optional<int> celsiusBefore{}, celsiusAfter{};
    // How far the supply fell under the load, from the reading before to the lowest during.
    std::optional<int> Dip() const;
};

// The dip as its column shows it: in volts, "няма видим спад" when less than one step of the
// readout, "—" without the readings.
QString DipText(const StepFigures& figures);
// The same for a line of text ("спад 1,01 V"); empty without the readings.
QString DipPhrase(const StepFigures& figures);

struct StepResult {
    StepOutcome outcome = StepOutcome::NotRun;
    QString why{}; // for an interrupted step
    StepFigures figures{};
    // From the on command to the last reading after the off.
    WallClock::time_point from{}, to{};
    // Ran its whole time, too short for a voltage reading to fall within it.
    bool tooShort = false;
    // The pause after it for the supply to come back before the next step: how long it lasted,
    // and whether the supply came back within it.
    std::optional<int> pauseSeconds{};
    bool backAfterPause = false;
    // Switched off, and the readings after the off not all in yet.
    bool measuring = false;
    // Measured, and the next step waits for the supply to come back.
    bool pausing = false;
};

// The outcome as the check's row and the protocol name it; `why` says what went wrong.
QString OutcomeText(StepOutcome outcome, const QString& why);
// A step's outcome, said to be still measured until its readings after the off are in, and what
// is to be known about its figures: too short a step, the pause after it.
QString OutcomeText(const StepResult& result);

class ComponentCheck : public CheckRun {
    Q_OBJECT
public:
    static constexpr int StepCount = 4; // the main window's actuators, in its order
    // The voltage is read on every third tick of the poll, so a reading falls within a step only
    // when the step spans a whole cycle, and one tick more for a tick lost to a resend or to the
    // step's own on. A shorter step cannot show its dip.
    static constexpr int ShortestVisibleSeconds =
        (HeaterControl::PollCycleTicks + 1) * HeaterControl::PollTickMs / 1000;
    // Between steps the next waits until the supply is back to no more than this under the last
    // step's "before", so its own "before" is not the tail of the last load; but not for longer.
    static constexpr int BackWithinHundredths = 20;
    static constexpr int PauseLimitSeconds = 5;

    explicit ComponentCheck(HeaterControl& control, QObject* parent = nullptr);

    // Runs one step for `seconds`; nothing happens while a step is under way.
    void Run(int actuator, int seconds);
    // Runs the four steps in order, each for its time.
    void RunAll(const std::array<int, StepCount>& seconds);
    // Ends the step under way at once (its actuator off) and the steps queued after it.
    void Stop(const QString& why) override;

    bool Active() const override { return phase_ != Phase::Idle; }
    // The step under way, and the seconds it still has to run.
    std::optional<int> Current() const;
    int SecondsLeft() const { return secondsLeft_; }
    const StepResult& Result(int actuator) const { return results_[actuator]; }

    void Read(const Reading& reading) override;
    void Marked(const Marker& marker) override;

private:
    // Queued: the step's on waits for the line; nothing was sent yet. Pausing: the step is over
    // and the next waits for the supply.
    enum class Phase { Idle, Queued, SwitchingOn, Running, SwitchingOff, Measuring, Pausing };

    void StartNext();
    void SwitchOn();
    void Tick();
    void End(StepOutcome outcome, const QString& why);
    // Sends the off as soon as no command must wait; with the heater out of reach the record of
    // what is owed sends it on the reconnect.
    void SwitchOff();
    void Measured();
    void FinishStep();
    // A voltage read since the off is back near the step's "before".
    bool SupplyBack() const;
    void EndPause(bool back);

    Phase phase_ = Phase::Idle;
    int actuator_ = 0;
    int secondsLeft_ = 0;
    int stepSeconds_ = 0;
    std::deque<std::pair<int, int>> queue_; // actuator, seconds
    std::array<StepResult, StepCount> results_{};
    bool voltsSinceOff_ = false, celsiusSinceOff_ = false;
    std::optional<int> lastVolts_, lastCelsius_;
    QTimer tick_;
    QTimer measureLimit_;
    QTimer pauseLimit_;
    QElapsedTimer pauseClock_;
    // The off of the step under way went unconfirmed; told in its row when it comes late.
    bool offUnconfirmed_ = false;
};
