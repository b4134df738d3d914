// A seeded random user of the whole panel: clicks, spinners held down, pages, the report's save,
// the menu, the service window's check and reports, a heater that misbehaves or is unplugged, and
// the windows closed at any moment. Every
// step runs from a timer, so it may land in the middle of whatever the panel is waiting on; after
// every step the panel's promises are checked, at the heaters themselves where they can be, and the
// first broken one ends the run.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/PluggableHeater.h"

class ProgramWindows;
class ServiceWindow;
class TForm1;

class Monkey : public QObject {
    Q_OBJECT
public:
    // `depth` tells how many events are being handled at once; 1 is the event loop's own level.
    Monkey(std::uint32_t seed, int steps, std::function<int()> depth);
    ~Monkey() override;

    void Start();
    // What the run did, in its own words, for a report of a failure.
    std::string Recent() const;
    int StepNumber() const { return step_; }
    int PanelsOpened() const { return panels_; }
    std::uint32_t Seed() const { return seed_; }
    // Called after each line of the record, so a crash report can be kept ready.
    std::function<void()> Logged;

public slots:
    void RecordUrl(const QUrl& url);

private:
    void Step();
    void ScheduleStep();
    void Act();
    void AnswerDialog(QWidget* dialog);
    // Input from inside a wait, as a person's reaches the panel: queued by the windowing system.
    void ActInsideWait();
    void ClickSomeButton();
    void StepSomeSpinner();
    void SwitchPage();
    void SaveReport();
    void UseMenu();
    void OpenRecording();
    void UseServiceWindow();
    void TroubleTheHeater();
    void OpenPanel();
    void ClosePanel();
    void SendTerminationSignal();
    // `pyrmeld --check` on a heater of its own, now and then ended by a signal part-way.
    void RunCheckCommand();
    void CheckCommandEnded(int exitCode, QProcess::ExitStatus status);
    // The window has gone, at once or when what held the close let it go.
    void NoteClosed();
    void NoteIfClosed();
    void Finish();

    void Check();
    void CheckHeatersAfterClose();
    void CheckEndedStep();
    // A step whose time is up has its off at a healthy heater soon, whatever dialog is open.
    void CheckStepOffInTime();
    // While the panel waits for a vanished device, no other heater hears from it.
    void CheckOthersUntouchedWhileGone();
    // The simulated heater on the port the panel uses, if any.
    PluggableHeater* HeaterInUse() const;
    void CheckReportFile(const QString& fileName, const QByteArray& before, bool existedBefore);
    void Fail(const std::string& what);
    void Log(const std::string& what);

    int Roll(int below);
    bool Chance(double p);
    void ShowPageOf(QWidget* control);

    std::uint32_t seed_;
    int steps_;
    std::function<int()> depth_;
    std::mt19937 random_;
    int step_ = 0;
    std::deque<std::string> recent_;

    QTemporaryDir scratch_;
    std::vector<std::unique_ptr<PluggableHeater>> heaters_;
    std::unique_ptr<ProgramWindows> windows_;
    // Destroyed before the windows, whose feed it listens to.
    std::unique_ptr<ServiceWindow> service_;
    // The actuator of a step of the check seen under way, and whether the main window was used
    // since (it takes over, and may switch that actuator on itself).
    struct WatchedStep {
        int actuator;
        bool mainWindowUsed;
    };
    std::optional<WatchedStep> watchedStep_;
    // Since the step under way ran out of time.
    std::optional<QElapsedTimer> stepTimeUp_;
    // A dialog the user leaves open for a while, as one who went for a coffee.
    std::optional<QElapsedTimer> dialogLeftOpen_;
    int dialogOpenMs_ = 0;
    bool stopOwedSeen_ = false;
    // What each heater had heard when the panel was last seen waiting for a vanished device.
    std::optional<std::vector<std::size_t>> othersWhileGone_;
    std::unique_ptr<PluggableHeater> checkHeater_;
    std::unique_ptr<QProcess> checkCommand_;
    bool checkCommandSignalled_ = false;
    int checkCommands_ = 0;
    TForm1* form_ = nullptr;
    bool closed_ = false;
    bool finishing_ = false;
    // The port is expected open when the last open attempt did not end in the error box.
    bool expectOpen_ = false;
    // The user chose to leave an actuator running when the panel closed, or was told that the
    // heater did not confirm an off.
    bool answeredNo_ = false;
    bool told_ = false;
    // Heaters left running that way; a later panel's connect sequence switches them off, but one
    // closed before it connects has nothing to answer for.
    std::set<const PluggableHeater*> leftRunning_;
    int panels_ = 0;
    int urlsOpened_ = 0;
    QTimer hand_;
};
