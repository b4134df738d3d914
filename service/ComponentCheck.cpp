#include "service/ComponentCheck.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "common/Readouts.h"
#include "control/HeaterControl.h"

namespace {

// The poll cycle reads voltage and temperature once every three ticks; twice that is enough for
// both to come after the off, even with a resend or two.
constexpr int MeasureLimitMs = 6500;
// How soon an end heard while the step's on was under way looks again.
constexpr int EndRetryMs = 20;

} // namespace

QString WhyNotBegin(const HeaterControl& control) {
    if (!control.HeaterReachable()) return QStringLiteral("няма връзка с печката");
    if (control.SomethingOwed()) return QStringLiteral("панелът още чака печката да потвърди: ") + control.OwedNames();
    if (!control.HeaterAtRest()) return QStringLiteral("печката работи: първо СТОП");
    return {};
}

std::optional<int> StepFigures::Dip() const {
    if (!voltsBefore || !voltsLowest) return std::nullopt;
    return *voltsBefore - *voltsLowest;
}

namespace {

const QString NoVisibleDip = QStringLiteral("няма видим спад");

// Under one step of the readout a dip, or a rise from the ripple, is no sign of the load.
bool Visible(int dip) { return dip >= Readouts::VoltageStepHundredths(); }

} // namespace

QString DipText(const StepFigures& figures) {
    const auto dip = figures.Dip();
    if (!dip) return QStringLiteral("—");
    return Visible(*dip) ? Readouts::HundredthsText(*dip, QLocale::system()) : NoVisibleDip;
}

QString DipPhrase(const StepFigures& figures) {
    const auto dip = figures.Dip();
    if (!dip) return {};
    return Visible(*dip) ? QStringLiteral("спад %1 V").arg(Readouts::HundredthsText(*dip, QLocale::system()))
                         : NoVisibleDip;
}

QString OutcomeText(StepOutcome outcome, const QString& why) {
    switch (outcome) {
    case StepOutcome::NotRun:
        return QStringLiteral("не е проведена");
    case StepOutcome::Running:
        return QStringLiteral("тече");
    case StepOutcome::Done:
        return QStringLiteral("проведена");
    case StepOutcome::NotConfirmed:
        return why.isEmpty() ? QStringLiteral("печката не потвърди включването") : why;
    case StepOutcome::Interrupted:
        return QStringLiteral("прекъсната: ") + why;
    case StepOutcome::Refused:
        return why;
    }
    return {};
}

QString OutcomeText(const StepResult& result) {
    if (result.measuring || result.pausing) {
        const QString doing = result.measuring ? QStringLiteral("измерва се")
                                               : QStringLiteral("изчаква се напрежението да се върне");
        if (result.outcome == StepOutcome::Done) return QStringLiteral("изключена, ") + doing;
        return OutcomeText(result.outcome, result.why) + QStringLiteral("; ") + doing;
    }
    QString text = OutcomeText(result.outcome, result.why);
    if (result.tooShort) text += QStringLiteral("; спадът не се вижда за толкова кратко време");
    if (result.pauseSeconds)
        text += (result.backAfterPause ? QStringLiteral("; напрежението се върна след %1 s пауза")
                                       : QStringLiteral("; напрежението не се върна и след %1 s пауза"))
                    .arg(*result.pauseSeconds);
    return text;
}

ComponentCheck::ComponentCheck(HeaterControl& control, QObject* parent) : CheckRun(control, parent) {
    tick_.setInterval(1000);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &ComponentCheck::Tick);
    measureLimit_.setSingleShot(true);
    measureLimit_.setInterval(MeasureLimitMs);
    connect(&measureLimit_, &QTimer::timeout, this, &ComponentCheck::Measured);
    pauseLimit_.setSingleShot(true);
    pauseLimit_.setInterval(PauseLimitSeconds * 1000);
    connect(&pauseLimit_, &QTimer::timeout, this, [this] { EndPause(false); });
}

std::optional<int> ComponentCheck::Current() const {
    if (phase_ == Phase::Idle) return std::nullopt;
    return actuator_;
}

void ComponentCheck::Run(int actuator, int seconds) {
    if (Active() || actuator < 0 || actuator >= StepCount) return;
    queue_ = {{actuator, seconds}};
    StartNext();
}

void ComponentCheck::RunAll(const std::array<int, StepCount>& seconds) {
    if (Active()) return;
    queue_.clear();
    for (int actuator = 0; actuator < StepCount; ++actuator) queue_.emplace_back(actuator, seconds[actuator]);
    StartNext();
}

void ComponentCheck::StartNext() {
    if (queue_.empty()) {
        phase_ = Phase::Idle;
        emit Changed();
        emit Finished();
        return;
    }
    std::tie(actuator_, secondsLeft_) = queue_.front();
    stepSeconds_ = secondsLeft_;
    offUnconfirmed_ = false;
    results_[actuator_] = {.outcome = StepOutcome::Running,
                           .figures = {.voltsBefore = lastVolts_, .celsiusBefore = lastCelsius_},
                           .from = WallClock::now(),
                           .to = WallClock::now()};
    phase_ = Phase::Queued;
    // A poll exchange may be waiting, or a reselection have the port closed for a moment; the on
    // goes out right after.
    control_.WhenFree(this, [this] { SwitchOn(); });
}

void ComponentCheck::SwitchOn() {
    if (phase_ != Phase::Queued) return; // ended before the line was free
    StepResult& result = results_[actuator_];
    // Only a stopped heater with nothing owed: switching an actuator of a burning heater by hand
    // would upset its own program.
    if (const QString why = WhyNotBegin(control_); !why.isEmpty()) {
        result.outcome = control_.HeaterReachable() ? StepOutcome::Refused : StepOutcome::Interrupted;
        result.why = why;
        queue_.clear();
        StartNext();
        return;
    }
    queue_.pop_front();
    phase_ = Phase::SwitchingOn;
    emit Changed();
    const bool confirmed = control_.SwitchActuatorOn(actuator_);
    phase_ = Phase::Running;
    if (!confirmed) {
        End(StepOutcome::NotConfirmed, {});
        return;
    }
    tick_.start();
    emit Changed();
}

void ComponentCheck::Tick() {
    if (phase_ != Phase::Running) return;
    if (--secondsLeft_ > 0) {
        emit Changed();
        return;
    }
    results_[actuator_].tooShort = stepSeconds_ < ShortestVisibleSeconds;
    End(StepOutcome::Done, {});
}

void ComponentCheck::Stop(const QString& why) {
    queue_.clear();
    End(StepOutcome::Interrupted, why);
}

void ComponentCheck::End(StepOutcome outcome, const QString& why) {
    if (phase_ == Phase::Pausing) {
        // The step is over and nothing is on: only the steps after it are called off.
        pauseLimit_.stop();
        results_[actuator_].pausing = false;
        phase_ = Phase::Idle;
        StartNext();
        return;
    }
    if (phase_ == Phase::Queued) {
        // Nothing was sent yet.
        results_[actuator_].outcome = outcome;
        results_[actuator_].why = why;
        queue_.clear();
        StartNext();
        return;
    }
    // Heard while the on waits for its answer, or from a close that this exchange held: the end
    // follows once the on has returned. Not through WhenFree, which would run it again at once
    // when the line is already free.
    if (phase_ == Phase::SwitchingOn) {
        QTimer::singleShot(EndRetryMs, this, [this, outcome, why] { End(outcome, why); });
        return;
    }
    // An off already waiting for the line goes out now: the close that ends the step does not
    // wait for its retry.
    if (phase_ == Phase::SwitchingOff) {
        SwitchOff();
        return;
    }
    if (phase_ != Phase::Running) return;
    tick_.stop();
    secondsLeft_ = 0;
    results_[actuator_].outcome = outcome;
    results_[actuator_].why = why;
    if (outcome == StepOutcome::Interrupted) queue_.clear();
    phase_ = Phase::SwitchingOff;
    SwitchOff();
}

void ComponentCheck::SwitchOff() {
    if (phase_ != Phase::SwitchingOff) return;
    if (control_.CommandMustWait()) {
        control_.WhenFree(this, [this] { SwitchOff(); });
        return;
    }
    // The panel's record may have delivered it already, on a reselection of the port.
    if (control_.ActuatorOwed(actuator_)) control_.SwitchActuatorOff(actuator_);
    // Still owed: the panel's record sends it again on the reconnect and at the end, and the step
    // is not called carried out on an off the heater never confirmed.
    if (control_.ActuatorOwed(actuator_)) {
        StepResult& result = results_[actuator_];
        offUnconfirmed_ = true;
        if (result.outcome == StepOutcome::Done) result.outcome = StepOutcome::NotConfirmed;
        result.why = (result.why.isEmpty() ? QString() : result.why + QStringLiteral("; ")) +
                     QStringLiteral("изключването не е потвърдено");
    }
    if (!control_.HeaterReachable()) {
        FinishStep();
        return;
    }
    phase_ = Phase::Measuring;
    results_[actuator_].measuring = true;
    voltsSinceOff_ = celsiusSinceOff_ = false;
    measureLimit_.start();
    emit Changed();
}

void ComponentCheck::Measured() {
    if (phase_ == Phase::Measuring) FinishStep();
}

void ComponentCheck::FinishStep() {
    measureLimit_.stop();
    StepResult& result = results_[actuator_];
    result.measuring = false;
    result.to = WallClock::now();
    if (!queue_.empty() && result.figures.voltsBefore && control_.HeaterReachable() && !SupplyBack()) {
        phase_ = Phase::Pausing;
        result.pausing = true;
        pauseClock_.start();
        pauseLimit_.start();
        emit Changed();
        return;
    }
    phase_ = Phase::Idle;
    StartNext();
}

bool ComponentCheck::SupplyBack() const {
    // A supply that rose meanwhile (a charger) is back too.
    const auto& before = results_[actuator_].figures.voltsBefore;
    return voltsSinceOff_ && lastVolts_ && before && *lastVolts_ >= *before - BackWithinHundredths;
}

void ComponentCheck::EndPause(bool back) {
    if (phase_ != Phase::Pausing) return;
    pauseLimit_.stop();
    StepResult& result = results_[actuator_];
    result.pausing = false;
    result.backAfterPause = back;
    result.pauseSeconds = back ? std::max<int>(1, int((pauseClock_.elapsed() + 500) / 1000)) : PauseLimitSeconds;
    phase_ = Phase::Idle;
    StartNext();
}

void ComponentCheck::Read(const Reading& reading) {
    // The record lets go of an off only when the heater confirms it, here on the reconnect.
    if (offUnconfirmed_ && !control_.ActuatorOwed(actuator_) && phase_ == Phase::Idle) {
        offUnconfirmed_ = false;
        results_[actuator_].why += QStringLiteral(", потвърдено по-късно");
        emit Changed();
    }
    StepFigures& figures = results_[actuator_].figures;
    if (reading.quantity == Command::ReadVoltage) {
        lastVolts_ = Readouts::VoltageHundredths(reading.raw);
        if (phase_ == Phase::Running)
            figures.voltsLowest = std::min(figures.voltsLowest.value_or(*lastVolts_), *lastVolts_);
        if (phase_ == Phase::Measuring || (phase_ == Phase::Pausing && !voltsSinceOff_)) {
            figures.voltsAfter = lastVolts_;
            voltsSinceOff_ = true;
        }
        if (phase_ == Phase::Pausing && SupplyBack())
            QTimer::singleShot(0, this, [this] { EndPause(true); });
    } else if (reading.quantity == Command::ReadTemperature) {
        lastCelsius_ = Readouts::TemperatureCelsius(reading.raw);
        if (phase_ == Phase::Measuring) {
            figures.celsiusAfter = lastCelsius_;
            celsiusSinceOff_ = true;
        }
    } else {
        return;
    }
    if (phase_ == Phase::Measuring && voltsSinceOff_ && celsiusSinceOff_)
        // Not while the feed is still telling its listeners.
        QTimer::singleShot(0, this, &ComponentCheck::Measured);
    else if (phase_ == Phase::Running)
        emit Changed();
}

void ComponentCheck::Marked(const Marker& marker) {
    if (marker.kind != MarkerKind::ConnectionLost) return;
    // Heard in the middle of the failing exchange; the step ends once that is over.
    QTimer::singleShot(0, this, [this] {
        if (phase_ == Phase::Running) Stop(QStringLiteral("връзката с печката прекъсна"));
    });
}
