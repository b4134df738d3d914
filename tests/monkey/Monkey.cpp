#include "monkey/Monkey.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <signal.h>
#include <sstream>

#include "control/SettingsReport.h"
#include "panel/ActuatorRows.h"
#include "panel/Unit1.h"
#include "panel/Unit2.h"
#include "program/CloseOnSignal.h"
#include "program/ProgramWindows.h"
#include "service/ServiceWindow.h"
#include "support/ControlSets.h"
#include "support/PlatformInput.h"
#include "trends/RecordingWindow.h"
#include "trends/TrendsChart.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {

constexpr int RecentSteps = 30;
constexpr int MaxNesting = 8;
constexpr int ReportLines = 8;
// How long a step's actuator may stay on at a healthy heater after its time is up: a few poll
// exchanges, far less than any dialog is left open.
constexpr int StepOffPatienceMs = 5000;

using Names = std::set<QString>;

// Every set of enabled controls the status display and the actuator tests can leave: everything
// (no connection, or the design state), nothing (purge, or a sequence running), STOP alone (a
// stopped heater read while disabled), the setting spinners with STOP (burning) and with each
// actuator's off button, with or without STOP.
std::vector<Names> AllowedEnabledSets() {
    std::vector<Names> sets{AllButTurbineIgnition, {}, {"Button2"}, SettingSpinners,
                            With(SettingSpinners, {"Button2"})};
    for (const QString off : {"Button4", "Button9", "Button15", "Button8"}) {
        sets.push_back(With(SettingSpinners, {off}));
        sets.push_back(With(SettingSpinners, {off, "Button2"}));
    }
    return sets;
}

std::string Text(const QString& text) { return text.toStdString(); }

std::string Join(const Names& names) {
    std::string joined;
    for (const QString& name : names) joined += (joined.empty() ? "" : " ") + Text(name);
    return "{" + joined + "}";
}

FaultSettings RandomFaults(std::mt19937& random) {
    FaultSettings faults;
    faults.seed = random();
    const double chance = std::uniform_real_distribution(0.2, 1.0)(random);
    switch (std::uniform_int_distribution(0, 13)(random)) {
    case 0: faults.silent = true; break;
    case 1: faults.drop = chance; break;
    case 2: faults.corrupt = chance; break;
    case 3: faults.wrongCommand = chance; break;
    case 4: faults.split = chance; break;
    case 5: faults.late = chance; break;
    case 6: faults.crInValue = chance; break;
    case 7: faults.garbage = chance; break;
    // Slow but inside the panel's wait, so every exchange waits long enough for a close or a
    // signal to land in it.
    case 8:
    case 9: faults.turnaround = std::chrono::milliseconds(std::uniform_int_distribution(120, 250)(random)); break;
    default: break; // a healthy heater, most often, so the panel gets connected
    }
    return faults;
}

} // namespace

Monkey::Monkey(std::uint32_t seed, int steps, std::function<int()> depth)
    : seed_(seed), steps_(steps), depth_(std::move(depth)), random_(seed) {
    hand_.setSingleShot(true);
    connect(&hand_, &QTimer::timeout, this, &Monkey::Step);
}

Monkey::~Monkey() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void Monkey::Start() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch_.filePath("config"));
    // The backups of the settings page's writes, kept away from the user's own.
    qputenv("XDG_DATA_HOME", scratch_.filePath("data").toLocal8Bit());
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "RecordUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "RecordUrl");
    const QByteArray report = QStringLiteral(
                                  "Настройки\r\nГоривна Помпа Режим Палене = 90\r\nГоривна Помпа Режим Горене 1 = 50\r\n"
                                  "Горивна Помпа Режим Горене 2 = 40\r\nТурбина Режим Палене = 5\r\n"
                                  "Турбина Режим Горене 1 = 6\r\nТурбина Режим Горене 2 = 8\r\nВреме на Работа = 45\r\n")
                                  .toUtf8();
    for (const auto& [name, bytes] : {std::pair{"good.txt", report}, std::pair{"bad.txt", report.left(120)}}) {
        QFile file(scratch_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) Fail("cannot write a report");
    }
    for (const char* name : {"heater-a", "heater-b"}) {
        heaters_.push_back(std::make_unique<PluggableHeater>(scratch_.filePath(name).toStdString()));
        heaters_.back()->Plug();
    }
    // Never offered to the panel: one heater, one speaker.
    checkHeater_ = std::make_unique<PluggableHeater>(scratch_.filePath("heater-check").toStdString());
    checkHeater_->Plug();
    std::printf("monkey: seed %u, %d steps\n", seed_, steps_);
    std::fflush(stdout);
    OpenPanel();
    ScheduleStep();
}

void Monkey::RecordUrl(const QUrl& url) {
    ++urlsOpened_;
    Log("  the browser would open " + Text(url.toString()));
}

void Monkey::ScheduleStep() {
    // Mostly quick hands, now and then a pause long enough for poll ticks and time-outs.
    const int delay = Chance(0.85) ? Roll(120) : Roll(1500);
    hand_.start(delay);
}

void Monkey::Step() {
    ScheduleStep(); // armed first, so the next step can land inside this one's waits
    const int depth = depth_();
    NoteIfClosed();
    if (closed_) {
        // A closed panel is gone for the user; what still runs unwinds, then a new panel starts.
        if (QWidget* dialog = QApplication::activeModalWidget()) AnswerDialog(dialog);
        if (depth == 1) finishing_ ? Finish() : OpenPanel();
        return;
    }
    Check();
    if (step_ >= steps_) {
        finishing_ = true;
        if (QWidget* dialog = QApplication::activeModalWidget()) AnswerDialog(dialog);
        else if (depth == 1) ClosePanel();
        return;
    }
    if (depth > MaxNesting) {
        // Nothing new this deep, but a dialog open here is answered, or nothing below it unwinds.
        if (QWidget* dialog = QApplication::activeModalWidget()) AnswerDialog(dialog);
        return;
    }
    ++step_;
    Act();
    // What the step did may have let a close through (a signal heard while it waited).
    NoteIfClosed();
    if (!closed_) Check();
}

void Monkey::Act() {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        if (dialogLeftOpen_ && dialogLeftOpen_->elapsed() < dialogOpenMs_) return Log("the dialog stays open");
        dialogLeftOpen_.reset();
        if (Chance(0.15)) {
            dialogOpenMs_ = 2000 + Roll(8000);
            dialogLeftOpen_.emplace();
            dialogLeftOpen_->start();
            return Log("leave the dialog open for " + std::to_string(dialogOpenMs_) + " ms");
        }
        AnswerDialog(dialog);
        return;
    }
    if (depth_() > 1) return ActInsideWait();
    const int pick = Roll(100);
    if (pick < 30) ClickSomeButton();
    else if (pick < 50) StepSomeSpinner();
    else if (pick < 58) SwitchPage();
    else if (pick < 63) SaveReport();
    else if (pick < 71) UseMenu();
    else if (pick < 81) UseServiceWindow();
    else if (pick < 91) TroubleTheHeater();
    else if (pick < 92) ClosePanel();
    else if (pick < 93) SendTerminationSignal();
    else if (pick < 96) OpenRecording();
    else if (pick < 98) RunCheckCommand();
    else Log("wait");
}

// A person's click inside a wait is queued by the windowing system until the wait is over; the
// monkey's own timer is not, so what it does there is limited to what can happen there.
void Monkey::ActInsideWait() {
    // A close or a signal is riskiest inside a wait with an actuator on, and rare by chance alone.
    if (form_->ActuatorLeftOn() && Chance(0.1)) {
        if (Chance(0.5)) ClosePanel();
        else SendTerminationSignal();
        return;
    }
    const int pick = Roll(100);
    if (pick < 45) ClickSomeButton();
    else if (pick < 70) UseServiceWindow();
    else if (pick < 80) TroubleTheHeater();
    else if (pick < 82) ClosePanel();
    else if (pick < 84) SendTerminationSignal();
    else if (pick < 86) RunCheckCommand();
    else Log("wait");
}


void Monkey::AnswerDialog(QWidget* dialog) {
    const QString name = dialog->objectName();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        const auto buttons = box->buttons();
        QAbstractButton* button = buttons.at(Roll(static_cast<int>(buttons.size())));
        Log("answer \"" + Text(box->text()) + "\" with " + Text(button->text()));
        if (name == "SwitchOffQuestion" && box->standardButton(button) == QMessageBox::No) answeredNo_ = true;
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    if (name == "Form2") {
        QComboBox* ports = Form2->ComboBox1;
        if (ports->count() > 0) ports->setCurrentIndex(Roll(ports->count()));
        expectOpen_ = ports->count() > 0;
        if (Chance(0.8)) {
            Log("Form2: " + Text(Form2->SelectedPort()) + ", ОК");
            QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        } else {
            Log("Form2: " + Text(Form2->SelectedPort()) + ", Esc");
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        return;
    }
    if (name == "Form3" || name == "Form4") expectOpen_ = false;
    Log("answer " + Text(name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : name));
    if (auto* ok = dialog->findChild<QPushButton*>("Button1")) QTest::mouseClick(ok, Qt::LeftButton);
    else if (auto* any = qobject_cast<QDialog*>(dialog)) any->reject();
}

void Monkey::ShowPageOf(QWidget* control) {
    for (int page = 0; page < form_->PageControl1->count(); ++page)
        if (form_->PageControl1->widget(page)->isAncestorOf(control) &&
            form_->PageControl1->currentIndex() != page) {
            const QRect tab = form_->PageControl1->tabBar()->tabRect(page);
            QTest::mouseClick(form_->PageControl1->tabBar(), Qt::LeftButton, {}, tab.center());
        }
}

void Monkey::ClickSomeButton() {
    // Inside a wait the page cannot be changed first: only what is in sight can be clicked.
    const bool queued = depth_() > 1;
    std::vector<QPushButton*> enabled;
    for (QPushButton* button : form_->centralWidget()->findChildren<QPushButton*>())
        if (button->isEnabled() && (!queued || button->isVisible())) enabled.push_back(button);
    if (enabled.empty()) return Log("no button enabled");
    QPointer<QPushButton> button = enabled[Roll(static_cast<int>(enabled.size()))];
    Log("click " + Text(button->objectName()) + " \"" + Text(button->text()) + "\"" + (queued ? " (queued)" : ""));
    if (watchedStep_) watchedStep_->mainWindowUsed = true;
    if (queued) return ClickAsThePlatformDoes(button);
    ShowPageOf(button);
    if (button && button->isEnabled()) QTest::mouseClick(button, Qt::LeftButton);
}

void Monkey::StepSomeSpinner() {
    std::vector<UpDown*> enabled;
    for (UpDown* spinner : form_->findChildren<UpDown*>())
        if (spinner->isEnabled()) enabled.push_back(spinner);
    if (enabled.empty()) return Log("no spinner enabled");
    UpDown* spinner = enabled[Roll(static_cast<int>(enabled.size()))];
    const bool up = Chance(0.5);
    QPointer<QToolButton> arrow =
        spinner->findChild<QToolButton*>(spinner->objectName() + (up ? "Up" : "Down"));
    ShowPageOf(spinner);
    if (!arrow || !arrow->isEnabled()) return Log("spinner gone");
    if (Chance(0.7)) {
        Log("step " + Text(spinner->objectName()) + (up ? " up" : " down"));
        QTest::mouseClick(arrow, Qt::LeftButton);
        return;
    }
    const int holdMs = 100 + Roll(1500);
    Log("hold " + Text(spinner->objectName()) + (up ? " up" : " down") + " for " + std::to_string(holdMs) +
        " ms");
    QTest::mousePress(arrow, Qt::LeftButton);
    QTimer::singleShot(holdMs, this, [arrow] {
        if (arrow) QTest::mouseRelease(arrow, Qt::LeftButton);
    });
}

void Monkey::SwitchPage() {
    const int page = Roll(form_->PageControl1->count());
    Log("page " + std::to_string(page + 1));
    const QRect tab = form_->PageControl1->tabBar()->tabRect(page);
    QTest::mouseClick(form_->PageControl1->tabBar(), Qt::LeftButton, {}, tab.center());
}

void Monkey::SaveReport() {
    static const char* const ReportNames[] = {"report", "report.txt", "Report.TXT", "settings.log",
                                         "missing-folder/report.txt"};
    const bool cancel = Chance(0.2);
    const QString chosen = scratch_.filePath(ReportNames[Roll(std::size(ReportNames))]);
    const QString fileName = SettingsReport::NameFor(chosen);
    QFile existing(fileName);
    const bool existedBefore = existing.exists();
    const QByteArray before = existing.open(QIODevice::ReadOnly) ? existing.readAll() : QByteArray();
    const bool replace = Chance(0.5);
    form_->Ask.SaveDialog1 = [chosen, cancel](const QString&) { return cancel ? QString() : chosen; };
    form_->Ask.ConfirmReplace = [replace](const QString&) { return replace; };
    Log("save the report as " + (cancel ? std::string("(cancelled)") : Text(chosen)) +
        (replace ? ", replace yes" : ", replace no"));
    ShowPageOf(form_->Image2);
    QPointer<TForm1> form = form_;
    const QPoint middle = form_->Image2->rect().center();
    QTest::mouseClick(form_->Image2, Qt::LeftButton, {}, middle);
    if (form) CheckReportFile(fileName, before, existedBefore);
}

void Monkey::UseMenu() {
    switch (Roll(4)) {
    case 0:
    case 1:
        Log("menu Конфигурация");
        form_->Config1->trigger();
        break;
    case 2:
        Log("menu За Програмата");
        form_->N2->trigger();
        break;
    default:
        Log("menu Автор");
        form_->N1->trigger();
        break;
    }
}

// Recordings as a user may pick them: whole, cut and garbled, garbage, empty, gone. A good row
// opens a window of its own, none gives the error and no window.
void Monkey::OpenRecording() {
    static const std::pair<const char*, QByteArray> Recordings[] = {
        {"whole.csv", "\xEF\xBB\xBFвреме,режим,режим текст,напрежение V,температура °C,байтове,събитие\r\n"
                      "2026-12-16T22:00:00.120+02:00,0,,12.41,21,FC 32 00 00 32 0D,\r\n"
                      "2026-12-16T22:00:02.500+02:00,,,,,,START\r\n"
                      "2026-12-16T22:00:03.000+02:00,1,,11.20,25,FC 32 00 01 33 0D,\r\n"},
        {"damaged.csv", "2026-12-16T22:00:00Z,0,,12.41,21,,\r\n\x01\xff\"\r\n2026-12-16T22:00:03.0"},
        {"garbage.csv", QByteArray("\x00\x9f\n\r\"\",,\xEF\xBB", 10)},
        {"empty.csv", ""},
        {"missing.csv", {}},
    };
    const auto& [name, bytes] = Recordings[Roll(std::size(Recordings))];
    const QString fileName = scratch_.filePath(name);
    if (QByteArrayView(name) != "missing.csv") {
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    Log(std::string("open the recording ") + name);
    TrendsWindow& trends = windows_->Trends();
    trends.Present();
    const auto refused = std::make_shared<bool>(false);
    trends.OpenDialog = [fileName] { return fileName; };
    trends.ShowError = [refused](const QString&) { *refused = true; };
    const qsizetype before = form_->findChildren<RecordingWindow*>().size();
    QPointer<TForm1> form = form_;
    QTest::mouseClick(trends.Chart->OpenButton, Qt::LeftButton);
    if (!form) return;
    const qsizetype after = form_->findChildren<RecordingWindow*>().size();
    const bool good = QByteArrayView(name) == "whole.csv" || QByteArrayView(name) == "damaged.csv";
    if (good && (*refused || after != before + 1)) Fail(std::string(name) + " did not open in a window of its own");
    if (!good && (!*refused || after != before)) Fail(std::string(name) + " opened, or was refused without a word");
    if (after > 2 && Chance(0.5)) {
        Log("close the recordings");
        for (RecordingWindow* window : form_->findChildren<RecordingWindow*>()) window->close();
    }
}

void Monkey::UseServiceWindow() {
    const bool queued = depth_() > 1;
    const int pick = queued ? 3 + Roll(7) : Roll(10);
    if (queued && !service_->isVisible()) return Log("the service window is not open");
    if (pick == 0 || !service_->isVisible()) {
        Log("menu Сервиз");
        form_->Service1->trigger();
        return;
    }
    if (pick == 1) {
        Log("close the service window");
        service_->close();
        return;
    }
    if (pick == 2) {
        // Short steps, so whole runs of the check fit in a monkey's run.
        auto spinners = service_->findChildren<QSpinBox*>();
        QSpinBox* spinner = spinners[Roll(static_cast<int>(spinners.size()))];
        const int value = 1 + Roll(3);
        Log("service spinner to " + std::to_string(value));
        spinner->setValue(value);
        return;
    }
    const bool good = Chance(0.5);
    const QString report = scratch_.filePath(good ? "good.txt" : "bad.txt");
    service_->Settings->OpenDialog = [report] { return report; };
    std::vector<QPushButton*> enabled;
    for (QPushButton* button : service_->findChildren<QPushButton*>())
        if (button->isEnabled() && (!queued || button->isVisible())) enabled.push_back(button);
    if (enabled.empty()) return Log("no service button enabled");
    QPointer<QPushButton> button = enabled[Roll(static_cast<int>(enabled.size()))];
    Log("service: click \"" + Text(button->text()) + "\"" + (good ? " (good report)" : " (bad report)") +
        (queued ? " (queued)" : ""));
    if (queued) return ClickAsThePlatformDoes(button);
    for (int page = 0; page < service_->Pages->count(); ++page)
        if (service_->Pages->widget(page)->isAncestorOf(button)) service_->Pages->setCurrentIndex(page);
    if (button && button->isEnabled()) QTest::mouseClick(button, Qt::LeftButton);
}

void Monkey::TroubleTheHeater() {
    PluggableHeater& heater = *heaters_[Roll(static_cast<int>(heaters_.size()))];
    const std::string name = heater.Link().filename().string();
    if (Chance(0.3)) {
        if (heater.Plugged()) {
            Log("unplug " + name);
            heater.Unplug();
        } else {
            Log("plug " + name + " back");
            heater.Plug();
        }
        return;
    }
    const FaultSettings faults = RandomFaults(random_);
    std::ostringstream text;
    text << "faults of " << name << ":" << (faults.silent ? " silent" : "") << " drop " << faults.drop
         << " corrupt " << faults.corrupt << " wrong " << faults.wrongCommand << " split " << faults.split
         << " late " << faults.late << " cr " << faults.crInValue << " garbage " << faults.garbage << " turnaround "
         << std::chrono::duration_cast<std::chrono::milliseconds>(faults.turnaround).count() << " ms";
    Log(text.str());
    heater.SetFaults(faults);
}

void Monkey::OpenPanel() {
    service_.reset();
    windows_.reset();
    StartOptions options;
    for (const auto& heater : heaters_) options.extraPorts << QString::fromStdString(heater->Link().string());
    options.systemPorts = [] { return QStringList{}; };
    windows_ = std::make_unique<ProgramWindows>(std::move(options));
    form_ = &windows_->Main();
    service_ = windows_->MakeServiceWindow();
    service_->Settings->ShowError = [this](const QString& message) { Log("  service says: " + Text(message)); };
    watchedStep_.reset();
    closed_ = false;
    expectOpen_ = true;
    answeredNo_ = false;
    told_ = false;
    ++panels_;
    Log("new panel " + std::to_string(panels_));
    form_->Ask.TellOffUnanswered = [this, tell = form_->Ask.TellOffUnanswered](const QString& names) {
        told_ = true;
        Log("  told that the heater did not confirm the off of " + Text(names));
        tell(names);
    };
    CloseOnTerminationSignals(form_, [form = form_] { form->CloseUnattended(); });
    form_->show();
    if (Form2->ComboBox1->count() == 0) expectOpen_ = false;
}

void Monkey::ClosePanel() {
    Log("close the window");
    QPointer<TForm1> form = form_;
    form_->close();
    // A question to the user, or an exchange the close waits for, keeps the window a while.
    if (form && !form->isVisible()) NoteClosed();
}

void Monkey::RunCheckCommand() {
    if (checkCommand_) {
        if (checkCommandSignalled_) return Log("--check is ending");
        const bool interrupt = Chance(0.5);
        Log(std::string("--check: ") + (interrupt ? "SIGINT" : "SIGTERM"));
        checkCommandSignalled_ = true;
        ::kill(static_cast<pid_t>(checkCommand_->processId()), interrupt ? SIGINT : SIGTERM);
        return;
    }
    checkCommand_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The run must not read or change the settings of whoever runs the monkey.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_.filePath("check-config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    checkCommand_->setProcessEnvironment(environment);
    connect(checkCommand_.get(), &QProcess::finished, this, &Monkey::CheckCommandEnded);
    ++checkCommands_;
    Log("run pyrmeld --check");
    checkCommand_->start(QCoreApplication::applicationDirPath() + QStringLiteral("/pyrmeld"),
                         {QStringLiteral("--check"), scratch_.filePath("check.pdf"), QStringLiteral("--port"),
                          QString::fromStdString(checkHeater_->Link().string()), QStringLiteral("--check-time"),
                          QStringLiteral("1")});
}

// Ended, by itself or by a signal, the run has delivered what it owed the heater, or said what
// the heater did not confirm.
void Monkey::CheckCommandEnded(int exitCode, QProcess::ExitStatus status) {
    const std::string errors = checkCommand_->readAllStandardError().toStdString();
    const bool signalled = std::exchange(checkCommandSignalled_, false);
    checkCommand_.release()->deleteLater(); // it is still sending this signal
    Log("--check ended: " + std::string(status == QProcess::CrashExit ? "killed by signal " : "exit ") +
        std::to_string(exitCode));
    if (errors.find("Sanitizer") != std::string::npos || errors.find("runtime error") != std::string::npos)
        Fail("--check: " + errors);
    // Before its handler is in place, a signal ends the program as it ends any: nothing was sent yet.
    const bool endedBySignal = status == QProcess::CrashExit && (exitCode == SIGTERM || exitCode == SIGINT);
    if (status == QProcess::CrashExit && !(signalled && endedBySignal)) Fail("--check crashed: " + errors);
    if (signalled && status == QProcess::NormalExit && exitCode == 0) Fail("--check ended by a signal exited 0");
    if (errors.find("не потвърди") != std::string::npos) return;
    const Actuators on = checkHeater_->Switches();
    const HeaterMode mode = checkHeater_->Mode();
    if (on != Actuators{} && mode == HeaterMode::Stopped) Fail("--check ended with an actuator on at the heater");
    if (mode == HeaterMode::Ignition || mode == HeaterMode::Burn1 || mode == HeaterMode::Burn2)
        Fail("--check ended and left the heater running: its STOP was not delivered");
}

void Monkey::SendTerminationSignal() {
    const bool interrupt = Chance(0.5);
    Log(interrupt ? "SIGINT" : "SIGTERM");
    std::raise(interrupt ? SIGINT : SIGTERM);
}

void Monkey::NoteIfClosed() {
    if (!closed_ && !form_->isVisible()) NoteClosed();
}

void Monkey::NoteClosed() {
    closed_ = true;
    Log("the window has closed");
    CheckHeatersAfterClose();
}

void Monkey::CheckHeatersAfterClose() {
    PluggableHeater* heater = HeaterInUse();
    if (!heater) return;
    if (answeredNo_ || told_) {
        leftRunning_.insert(heater);
        return;
    }
    if (form_->SomethingOwed()) Fail("the panel closed still owing " + Text(form_->OwedNames()) + " unsaid");
    const HeaterMode mode = heater->Mode();
    if (stopOwedSeen_ && (mode == HeaterMode::Ignition || mode == HeaterMode::Burn1 || mode == HeaterMode::Burn2))
        Fail("the panel closed owing a STOP and left " + heater->Link().filename().string() + " running");
    // Running on its own program, a heater's actuators are not the panel's to switch off.
    if (leftRunning_.contains(heater) || heater->Mode() != HeaterMode::Stopped) return;
    if (heater->Switches() != Actuators{})
        Fail("the panel closed with an actuator still on at " + heater->Link().filename().string());
}

void Monkey::Finish() {
    hand_.stop();
    if (checkCommand_) {
        if (!checkCommandSignalled_) ::kill(static_cast<pid_t>(checkCommand_->processId()), SIGTERM);
        checkCommandSignalled_ = true;
        if (!checkCommand_->waitForFinished(60000)) Fail("--check did not end within a minute of SIGTERM");
    }
    service_.reset();
    windows_.reset();
    form_ = nullptr;
    std::printf("monkey: passed, seed %u, %d steps, %d panels, %d --check runs, %d pages opened in the browser\n",
                seed_, step_, panels_, checkCommands_, urlsOpened_);
    QCoreApplication::exit(0);
}

void Monkey::Check() {
    // By hand only one runs at a time; a heater on its own program runs several.
    for (const auto& heater : heaters_) {
        if (heater->Mode() != HeaterMode::Stopped) continue;
        const Actuators on = heater->Switches();
        if (on.glowPlug + on.waterPump + on.fuelPump + on.turbine > 1)
            Fail("more than one actuator is on at " + heater->Link().filename().string());
    }

    const Names enabled = EnabledCommandControls(*form_);
    static const std::vector<Names> allowed = AllowedEnabledSets();
    if (std::find(allowed.begin(), allowed.end(), enabled) == allowed.end())
        Fail("enabled controls " + Join(enabled) + " are none of the allowed sets");

    stopOwedSeen_ = form_->StopOwed();
    CheckStepOffInTime();
    if (depth_() != 1) return; // the rest holds only when nothing of the panel is on the way
    if (form_->Busy) Fail("Busy is set with no transaction waiting");
    if (form_->Timer2.Enabled()) Fail("Timer2 runs with no transaction waiting");
    CheckEndedStep();
    if (form_->HeaterReachable()) leftRunning_.erase(HeaterInUse());
    // A vanished device closes the port by itself while the panel waits for it to come back.
    const bool held = form_->Port.PortOpen() || form_->WaitingForPort();
    if (held != expectOpen_)
        Fail(std::string("the port is ") + (held ? "open" : "closed") + " though the last open " +
             (expectOpen_ ? "succeeded" : "failed"));
    CheckOthersUntouchedWhileGone();
}

// A step of the check that has ended leaves its actuator off at the heater, unless the heater is
// out of reach (the reconnect switches it off) or the main window was used since (it may have
// switched that actuator on itself, or started the heater's own program).
void Monkey::CheckEndedStep() {
    const std::optional<int> current = service_->Check->Current();
    if (watchedStep_ && current != watchedStep_->actuator) {
        const WatchedStep ended = *std::exchange(watchedStep_, std::nullopt);
        PluggableHeater* heater = HeaterInUse();
        // A heater running its own program (a START clicked while the step was queued) switches
        // its actuators itself.
        if (!ended.mainWindowUsed && form_->HeaterReachable() && heater && heater->Mode() == HeaterMode::Stopped) {
            const Actuators on = heater->Switches();
            const bool switches[] = {on.glowPlug, on.waterPump, on.fuelPump, on.turbine};
            if (switches[ended.actuator])
                Fail("the step of " + std::string(ActuatorRows[ended.actuator].name) +
                     " ended and left it on at " + heater->Link().filename().string());
        }
    }
    if (current && !watchedStep_) watchedStep_ = WatchedStep{*current, false};
}

void Monkey::CheckStepOffInTime() {
    const std::optional<int> current = service_->Check->Current();
    PluggableHeater* heater = HeaterInUse();
    const bool counts = current && service_->Check->SecondsLeft() == 0 && watchedStep_ &&
                        !watchedStep_->mainWindowUsed && heater && heater->Plugged() && heater->Healthy() &&
                        form_->HeaterReachable();
    if (!counts) return stepTimeUp_.reset();
    if (!stepTimeUp_) {
        stepTimeUp_.emplace();
        stepTimeUp_->start();
        return;
    }
    const Actuators on = heater->Switches();
    const bool switches[] = {on.glowPlug, on.waterPump, on.fuelPump, on.turbine};
    if (switches[*current] && stepTimeUp_->elapsed() > StepOffPatienceMs)
        Fail("the step of " + std::string(ActuatorRows[*current].name) + " ran out of time " +
             std::to_string(stepTimeUp_->elapsed()) + " ms ago and it is still on at " +
             heater->Link().filename().string());
}

void Monkey::CheckOthersUntouchedWhileGone() {
    if (!form_->WaitingForPort()) return othersWhileGone_.reset();
    std::vector<std::size_t> heard;
    for (const auto& heater : heaters_) heard.push_back(heater->ReceivedCommands().size());
    if (othersWhileGone_) {
        const PluggableHeater* gone = HeaterInUse();
        for (std::size_t index = 0; index < heaters_.size(); ++index)
            if (heaters_[index].get() != gone && heard[index] > (*othersWhileGone_)[index])
                Fail("while its port is gone, the panel spoke to " + heaters_[index]->Link().filename().string());
    }
    othersWhileGone_ = heard;
}

PluggableHeater* Monkey::HeaterInUse() const {
    const std::string port = Text(Form2->SelectedPort());
    for (const auto& heater : heaters_)
        if (heater->Link().string() == port) return heater.get();
    return nullptr;
}

void Monkey::CheckReportFile(const QString& fileName, const QByteArray& before, bool existedBefore) {
    QFile file(fileName);
    const bool exists = file.exists();
    const QByteArray now = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (exists == existedBefore && now == before) return; // untouched
    if (now.count("\r\n") == ReportLines && now.endsWith("\r\n")) return; // whole
    Fail("the report " + Text(fileName) + " is neither whole nor untouched: " + now.toHex().toStdString());
}

void Monkey::Fail(const std::string& what) {
    std::fprintf(stderr, "monkey: FAILED at step %d (seed %u): %s\n%s", step_, seed_, what.c_str(),
                 Recent().c_str());
    std::fprintf(stderr, "replay: pyrmeld-monkey --seed %u --steps %d\n", seed_, step_);
    std::fflush(stderr);
    std::_Exit(1); // the panel is mid-way through something; tearing it down proves nothing more
}

void Monkey::Log(const std::string& what) {
    // A message box's text may run over lines; the record keeps one line a step.
    std::string line = what;
    std::replace(line.begin(), line.end(), '\n', ' ');
    recent_.push_back("#" + std::to_string(step_) + " depth " + std::to_string(depth_()) + ": " + line);
    if (recent_.size() > RecentSteps) recent_.pop_front();
    if (Logged) Logged();
}

std::string Monkey::Recent() const {
    std::string text = "last steps:\n";
    for (const std::string& line : recent_) text += "  " + line + "\n";
    return text;
}

int Monkey::Roll(int below) { return std::uniform_int_distribution(0, below - 1)(random_); }

bool Monkey::Chance(double p) { return std::bernoulli_distribution(p)(random_); }
