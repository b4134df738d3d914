#include "service/StartCheck.h"

#include "common/Readouts.h"
#include "control/HeaterControl.h"

StartCheck::StartCheck(HeaterControl& control, QObject* parent) : CheckRun(control, parent) {
    limitTimer_.setSingleShot(true);
    // A coarse timer may fire 5 % early: half a minute of a ten-minute limit.
    limitTimer_.setTimerType(Qt::PreciseTimer);
    connect(&limitTimer_, &QTimer::timeout, this, &StartCheck::LimitReached);
}

void StartCheck::Run(int limitMinutes) {
    if (Active()) return;
    limitMinutes_ = limitMinutes;
    result_ = {StepOutcome::Running, {}, {}};
    phase_ = Phase::Starting;
    // A poll exchange may be waiting, or a reselection have the port closed; START goes out right
    // after.
    control_.WhenFree(this, [this] { Begin(); });
}

void StartCheck::Begin() {
    if (phase_ != Phase::Starting || !result_.timeline.empty()) return;
    // START given to a heater that already runs would claim a start it never made.
    if (const QString why = WhyNotBegin(control_); !why.isEmpty()) {
        Finish(control_.HeaterReachable() ? StepOutcome::Refused : StepOutcome::Interrupted, why);
        return;
    }
    started_ = std::chrono::steady_clock::now();
    result_.from = WallClock::now();
    ignitionSeen_ = purgeSeen_ = false;
    Note(QStringLiteral("СТАРТ"));
    control_.StartHeater();
    // A close held by the START's exchange may have ended the test already.
    if (phase_ != Phase::Starting) return;
    limitTimer_.start(limitMinutes_ * MinuteLength);
    emit Changed();
}

void StartCheck::Note(const QString& what) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
    result_.timeline.push_back({what, static_cast<int>(since.count()), lastCelsius_});
    emit Changed();
}

void StartCheck::Stop(const QString& why) {
    // Heard while START or STOP waits for its answer: the stop follows once the answer is in.
    if (phase_ != Phase::Idle && !result_.timeline.empty() && control_.CommandMustWait()) {
        control_.WhenFree(this, [this, why] { Stop(why); });
        return;
    }
    if (phase_ == Phase::Starting && !result_.timeline.empty()) {
        result_.why = why;
        StopHeater();
    }
    if (phase_ != Phase::Idle) Finish(StepOutcome::Interrupted, why);
}

void StartCheck::StopHeater() {
    phase_ = Phase::Stopping;
    Note(QStringLiteral("СТОП"));
    // Owed until the heater confirms it, across a busy line, a dark one and the panel's end: a
    // heater started here is not left burning.
    control_.OweStop();
    limitTimer_.start(limitMinutes_ * MinuteLength);
}

void StartCheck::Finish(StepOutcome outcome, const QString& why) {
    limitTimer_.stop();
    phase_ = Phase::Idle;
    result_.outcome = outcome;
    result_.to = WallClock::now();
    if (!why.isEmpty()) result_.why = why;
    emit Changed();
    emit Finished();
}

void StartCheck::LimitReached() {
    const QString minutes = QString::number(limitMinutes_);
    if (phase_ == Phase::Starting) {
        result_.why = QStringLiteral("не стигна горене 1 за %1 min").arg(minutes);
        StopHeater();
    } else if (phase_ == Phase::Stopping) {
        Finish(StepOutcome::Interrupted, QStringLiteral("не спря за %1 min").arg(minutes));
    }
}

void StartCheck::Read(const Reading& reading) {
    if (reading.quantity == Command::ReadTemperature) {
        lastCelsius_ = Readouts::TemperatureCelsius(reading.raw);
        return;
    }
    if (reading.quantity != Command::QueryMode) return;
    const auto mode = static_cast<HeaterMode>(reading.raw);
    if (phase_ == Phase::Starting) {
        if (mode == HeaterMode::Ignition && !ignitionSeen_) {
            ignitionSeen_ = true;
            Note(QStringLiteral("запалване"));
        } else if (mode == HeaterMode::Burn1 || mode == HeaterMode::Burn2) {
            Note(QStringLiteral("горене 1"));
            // Not while the feed is still telling its listeners.
            QTimer::singleShot(0, this, [this] {
                if (phase_ == Phase::Starting) StopHeater();
            });
        }
    } else if (phase_ == Phase::Stopping) {
        if (mode == HeaterMode::Purge && !purgeSeen_) {
            purgeSeen_ = true;
            Note(QStringLiteral("продухване"));
        } else if (mode == HeaterMode::Stopped) {
            Note(QStringLiteral("спряна"));
            QTimer::singleShot(0, this, [this] {
                if (phase_ == Phase::Stopping)
                    Finish(result_.why.isEmpty() ? StepOutcome::Done : StepOutcome::NotConfirmed, {});
            });
        }
    }
}

void StartCheck::Marked(const Marker& marker) {
    if (marker.kind != MarkerKind::ConnectionLost) return;
    QTimer::singleShot(0, this, [this] {
        if (Active()) Stop(QStringLiteral("връзката с печката прекъсна"));
    });
}
