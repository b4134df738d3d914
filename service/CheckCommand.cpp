/*
 * Runs the check on the event loop: a timer waits for the heater and starts the component steps,
 * their Finished begins the start test, and that one's Finished saves the protocol and settles the
 * exit code. Meanwhile the Changed signals print progress, and one shared Told record keeps a step
 * or event from being printed twice. RunCheckUnattended only wires this up and returns, so the
 * control and the window must outlive the run.
 */
#include "service/CheckCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>

#include "control/HeaterControl.h"
#include "service/ProtocolPage.h"
#include "service/ServiceWindow.h"
#include "service/UnattendedEnd.h"

namespace {

// What the run has told so far, so a person watching sees each step as it ends, not all at once.
struct Told {
    std::array<bool, ComponentCheck::StepCount> steps{};
    std::size_t startEvents = 0;
};

// The steps that have ended since last told; `all` tells the rest too, as the run is over.
void TellEndedSteps(const ServiceWindow& window, Told& told, bool all) {
    for (int step = 0; step < ComponentCheck::StepCount; ++step) {
        const StepResult& result = window.Check->Result(step);
        // An outcome can already be Done while the step is being switched off, measured or
        // followed by its pause. Waiting until it is no longer the current one lets the line
        // include the dip and how the pause ended.
        const bool ended = result.outcome != StepOutcome::Running && result.outcome != StepOutcome::NotRun &&
                           !result.measuring && window.Check->Current() != step;
        if (told.steps[step] || !(ended || all)) continue;
        told.steps[step] = true;
        QString line = window.StepRows[step].name->text() + QStringLiteral(": ") + OutcomeText(result);
        if (const QString dip = DipPhrase(result.figures); !dip.isEmpty()) line += QStringLiteral("; ") + dip;
        PrintLine(line);
    }
}

void TellStartEvents(const ServiceWindow& window, Told& told) {
    const auto& timeline = window.Start->Result().timeline;
    // The count carries over between calls, so each call prints only the events added since the
    // last one.
    for (; told.startEvents < timeline.size(); ++told.startEvents) {
        const StartEvent& event = timeline[told.startEvents];
        QString line = QStringLiteral("Пускане: %1 след %2 s").arg(event.what).arg(event.seconds);
        if (event.celsius) line += QStringLiteral(", %1 °C").arg(*event.celsius);
        PrintLine(line);
    }
}

void Save(HeaterControl& control, ServiceWindow& window, const QString& fileName, Told& told) {
    TellEndedSteps(window, told, true);
    TellStartEvents(window, told);
    const StartResult& start = window.Start->Result();
    PrintLine(QStringLiteral("Пускане: ") + OutcomeText(start.outcome, start.why));
    QString error;
    if (!WriteProtocol(fileName, window.CurrentProtocol(), error)) {
        std::fprintf(stderr, "pyrmeld: протоколът не е записан като %s: %s\n", qUtf8Printable(fileName),
                     qUtf8Printable(error));
        // Without a saved file the code is 1, even when every step was confirmed.
        ExitOnceOwedIsDelivered(control, 1);
        return;
    }
    PrintLine(QStringLiteral("Протокол: ") + fileName);
    // One outcome other than Done is enough for 1: four steps done and a start not confirmed still
    // give 1.
    bool confirmed = start.outcome == StepOutcome::Done;
    for (int step = 0; step < ComponentCheck::StepCount; ++step)
        confirmed = confirmed && window.Check->Result(step).outcome == StepOutcome::Done;
    ExitOnceOwedIsDelivered(control, confirmed ? 0 : 1);
}

} // namespace

void RunCheckUnattended(HeaterControl& control, ServiceWindow& window, const QString& fileName, std::optional<int> seconds,
                        const ProtocolFields& fields, int patienceMs) {
    window.ProtocolTab->SetFields(fields);
    auto durations = window.Durations();
    // Changes only this copy: with 30 given, all four steps run 30 s and the window's own
    // durations stay as set.
    if (seconds) durations.fill(*seconds);
    // A check refused on a heater that runs sends nothing more: its START would be refused too.
    QObject::connect(window.Check, &ComponentCheck::Finished, &window, [&window] {
        window.Start->Run(window.StartCheckRow.limitMinutes->value());
    }, Qt::SingleShotConnection);
    // Shared by the handlers below, which run long after this function has returned.
    auto told = std::make_shared<Told>();
    QObject::connect(window.Check, &ComponentCheck::Changed, &window, [&window, told] {
        TellEndedSteps(window, *told, false);
    });
    QObject::connect(window.Start, &StartCheck::Changed, &window, [&window, told] { TellStartEvents(window, *told); });
    QObject::connect(window.Start, &StartCheck::Finished, &window, [&control, &window, fileName, told] {
        Save(control, window, fileName, *told);
    }, Qt::SingleShotConnection);
    auto* look = new QTimer(&window);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(look, &QTimer::timeout, &window, [&window, &control, durations, patienceMs, look, waited] {
        // Without the heater the steps still run, and the protocol says why they failed.
        if (waited->elapsed() < patienceMs && !(control.HeaterReachable() && !control.CommandMustWait())) return;
        // Stopped before the steps start, so no later tick begins them again; deleted later, as
        // this is the timer's own signal being handled.
        look->stop();
        look->deleteLater();
        window.Check->RunAll(durations);
    });
    // The first look comes one interval from now, even when the patience is zero.
    look->start(UnattendedLookMs);
}
