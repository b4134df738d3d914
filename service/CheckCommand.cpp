#include "CheckCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "ServiceWindow.h"
#include "UnattendedEnd.h"
#include "Unit1.h"

namespace {

constexpr int LookMs = 100;

void Save(TForm1& form, ServiceWindow& window, const QString& fileName) {
    QString error;
    if (!WriteProtocol(fileName, window.CurrentProtocol(), error)) {
        std::fprintf(stderr, "pyrmeld: the protocol was not saved as %s: %s\n", qUtf8Printable(fileName),
                     qUtf8Printable(error));
        ExitOnceOwedIsDelivered(form, 1);
        return;
    }
    bool confirmed = window.Start->Result().outcome == StepOutcome::Done;
    for (int step = 0; step < ComponentCheck::StepCount; ++step) {
        const StepResult& result = window.Check->Result(step);
        std::printf("%s: %s\n", qUtf8Printable(window.StepRows[step].name->text()),
                    qUtf8Printable(OutcomeText(result)));
        confirmed = confirmed && result.outcome == StepOutcome::Done;
    }
    const StartResult& start = window.Start->Result();
    std::printf("Пускане: %s\n", qUtf8Printable(OutcomeText(start.outcome, start.why)));
    std::fflush(stdout);
    ExitOnceOwedIsDelivered(form, confirmed ? 0 : 1);
}

} // namespace

void RunCheckUnattended(TForm1& form, ServiceWindow& window, const QString& fileName, std::optional<int> seconds,
                        int patienceMs) {
    auto durations = window.Durations();
    if (seconds) durations.fill(*seconds);
    // A check refused on a heater that runs sends nothing more: its START would be refused too.
    QObject::connect(window.Check, &ComponentCheck::Finished, &window, [&window] {
        window.Start->Run(window.StartTestRow.limitMinutes->value());
    }, Qt::SingleShotConnection);
    QObject::connect(window.Start, &StartTest::Finished, &window, [&form, &window, fileName] {
        Save(form, window, fileName);
    }, Qt::SingleShotConnection);
    auto* look = new QTimer(&window);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(look, &QTimer::timeout, &window, [&window, &form, durations, patienceMs, look, waited] {
        // Without the heater the steps still run, and the protocol says why they failed.
        if (waited->elapsed() < patienceMs && !(form.HeaterReachable() && !form.Busy)) return;
        look->stop();
        look->deleteLater();
        window.Check->RunAll(durations);
    });
    look->start(LookMs);
}
