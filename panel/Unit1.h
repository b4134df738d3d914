// The main window: controls, event handlers and the panel's routines. Its implementation is split
// over the Unit1*.cpp files by concern.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/SerialPorts.h"
#include "control/HeaterControl.h"
#include "link/Frame.h"
#include "link/PortUnit.h"
#include "link/SettingCodes.h"
#include "session/SessionFeed.h"
#include "widgets/VclTimer.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class QTabWidget;
class Picture;
class UpDown;

// What the command line and the platform add to the window's start-up.
struct StartOptions {
    // Ports named on the command line, offered after the system's own.
    QStringList extraPorts;
    // Selected at start in place of the saved port when it is in the list.
    QString preferredPort;
    // Offered after the extra ports when it has a name: the demo's simulated heater.
    InProcessPort inProcessPort;
    // The system's serial ports that open now, in order; replaced by tests.
    std::function<QStringList()> systemPorts;
#if defined(Q_OS_LINUX)
    PortPlaces portPlaces;
    // Why a port does not open; tests stand in with refusals that a root user never meets.
    std::function<PortAccess(const std::string& path)> probe = ProbeAccess;
#endif
};

class TForm1 : public QMainWindow, public HeaterControl {
    Q_OBJECT
public:
    explicit TForm1(StartOptions options = {});
    ~TForm1() override;

    // Menu
    QAction* Config1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N1 = nullptr;
    QAction* Trends1 = nullptr; // "Графика", which the program's windows connect
    QAction* Service1 = nullptr; // "Сервиз", connected by the program's start

    // Bottom strip
    QWidget* Panel1 = nullptr;
    QLabel* LabelPechka = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button12 = nullptr;

    // Pages
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* PageFuel = nullptr; // object name "ГОРИВО"
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet4 = nullptr;

    // Page "ПЕЧКА"
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* LabelPyrmeld = nullptr;
    Picture* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button9 = nullptr;
    QProgressBar* ProgressBar4 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label6 = nullptr;
    QProgressBar* ProgressBar8 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QProgressBar* ProgressBar9 = nullptr;

    // Page "ГОРИВО"
    QLabel* Label8 = nullptr;
    QPushButton* Button16 = nullptr;
    QPushButton* Button15 = nullptr;
    QProgressBar* ProgressBar3 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* Edit1 = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label19 = nullptr;
    QLineEdit* Edit4 = nullptr;
    UpDown* UpDown4 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label21 = nullptr;
    QLineEdit* Edit5 = nullptr;
    UpDown* UpDown5 = nullptr;
    QLabel* Label20 = nullptr;

    // Page "ТУРБИНА"
    QLabel* Label4 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QProgressBar* ProgressBar5 = nullptr;
    QLabel* Label27 = nullptr;
    QLineEdit* Edit7 = nullptr;
    UpDown* UpDown7 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label24 = nullptr;
    QLineEdit* Edit3 = nullptr;
    UpDown* UpDown3 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label22 = nullptr;
    QLineEdit* Edit6 = nullptr;
    UpDown* UpDown6 = nullptr;
    QLabel* Label30 = nullptr;

    // Page "ОПЦИИ"
    QLabel* Label13 = nullptr;
    QLineEdit* Edit2 = nullptr;
    UpDown* UpDown2 = nullptr;
    QLabel* Label14 = nullptr;

    // Page "Лог Файл"
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label12 = nullptr;
    Picture* Image2 = nullptr;

    // Timers
    VclTimer Timer1{PollTickMs, Qt::CoarseTimer, this};
    VclTimer Timer2{300, Qt::PreciseTimer, this};
    VclTimer Timer3{333, Qt::CoarseTimer, this};

    // Called before each command of this window's own buttons and menu and before it closes
    // (`closing` then), so whatever else drives the heater (the service window's check) ends
    // first and hands over; set through HandOver.
    std::function<void(bool closing)> TakingOver;
    // True while whatever else drives the heater has something under way, which a close inside an
    // exchange waits for as it waits for what is owed.
    std::function<bool()> DrivingTheHeater;
    // What the window asks and tells the person at it; tests answer in their place.
    struct Questions {
        // The save dialog: given the name chosen the time before, returns the chosen name or an
        // empty text when cancelled.
        std::function<QString(const QString& lastName)> SaveDialog1;
        // Asked, with the names of the actuators left on, before the window closes; true to
        // switch them off.
        std::function<bool(const QString& names)> ConfirmSwitchOff;
        // Asked before a report replaces a file other than the one the user chose.
        std::function<bool(const QString& fileName)> ConfirmReplace;
        // Told, with their names, of what the heater did not confirm (an actuator's off, a STOP)
        // as the window closes or leaves the port: a message box, or standard error when nobody
        // watches.
        std::function<void(const QString& names)> TellOffUnanswered;
    };
    Questions Ask{
        [this](const QString& lastName) { return ShowSaveDialog(lastName); },
        [this](const QString& names) { return AskSwitchOff(names); },
        [this](const QString& fileName) { return AskReplace(fileName); },
        [this](const QString& names) { ReportOffUnanswered(names); },
    };

    // Program state
    PortUnit Port;
    // Exchanges, readings and commands, for whoever listens (the trends window, --record).
    SessionFeed Feed;
    bool Busy = false;
    bool ReplyTimedOut = false;
    // The value of the reply that matched the last successful Transact.
    std::uint8_t ReplyValue = 0;
    bool Connected = false;
    bool Running = false;
    // The mode the heater last reported on this connection; none until it has.
    std::optional<std::uint8_t> LastMode;
    int PollIndex = 0;
    // Indexed by IndexOf(setting).
    std::array<int, SettingCount> LastGoodValue{};
    // What the heater last answered for each setting, before a spinner's range clamps it; none
    // until it has. Indexed by IndexOf(setting).
    std::array<std::optional<int>, SettingCount> LastRead{};
    std::unique_ptr<QSettings> SettingsRegistry;
    QString LastReportName;

    // Transaction engine
    int Transact(Command command, std::uint8_t value);
    void Timer2Timer();

    // Status display and control states
    void EnableAllControls();
    void DisableAllControls();
    void EnableSettingSpinners();
    void ShowNoConnection();
    void ShowConnected();
    void ShowHeaterMode(std::uint8_t mode);
    void Timer3Timer();

    // Readouts
    void ShowVoltage(std::uint8_t raw);
    void ShowTemperature(std::uint8_t raw);
    void UpdateFrequencyLabels();

    // Settings
    UpDown* SpinnerOf(Setting setting) const;
    // Each true when the heater answered its set command.
    std::array<bool, SettingCount> WriteAllSettings();
    // What the heater answered for each, as it said it; none when it did not.
    std::array<std::optional<int>, SettingCount> ReadAllSettings();

    // Lifecycle
    void FormCreate();
    void FormShow();
    void FormClose();

    // Poll cycle
    void Timer1Timer();

    // Actuator tests, and the panel's one record of the actuators switched on by hand. Whatever
    // switches an actuator by hand, in this window or another, goes through SwitchActuatorOn and
    // SwitchActuatorOff, so one runs at a time and the close can switch it off; with no
    // connection both do nothing. The actuators' rows are in ActuatorRows.h.
    // Switches the one left on off first, and sends the on only when the heater confirmed that;
    // true when the heater confirmed the on.
    bool SwitchActuatorOn(int actuator) override;
    void SwitchActuatorOff(int actuator) override;
    bool HeaterReachable() const override;
    // How soon whatever must wait (CommandMustWait) tries again.
    static constexpr int OwedRetryMs = 20;
    // How often a port whose device vanished is tried again.
    static constexpr int PortReturnMs = 500;
    bool CommandMustWait() const override { return Busy || reselectionPauses_ > 0; }
    void WhenFree(QObject* context, std::function<void()> act) override;
    // True while an actuator switched on by hand has had no confirmed off since, nor a START or
    // STOP the heater confirmed.
    bool ActuatorLeftOn() const override;
    bool ActuatorOwed(int actuator) const override { return leftOn_[actuator]; }
    // What the panel owes the heater: the offs of actuators left on and a STOP, each until the
    // heater on the port it was owed on confirms it.
    bool SomethingOwed() const override { return ActuatorLeftOn() || stopOwed_; }
    bool StopOwed() const { return stopOwed_; }
    // Owes the heater a STOP, as СТОП does, and sends it now or as soon as the heater can take it.
    void OweStop() override;
    // Sends what is owed when the port open now is the one it was owed on; true when nothing is
    // owed any more.
    bool DeliverOwed() override;
    QString OwedNames() const override;
    bool HeaterAtRest() const override;

    // The rest of the face the other windows drive the heater through.
    QObject* Context() override { return this; }
    SessionFeed& Session() override { return Feed; }
    std::string PortInUse() const override;
    bool HeaterRunning() const override { return Running; }
    QString ActuatorName(int actuator) const override;
    void StartHeater() override { Button1Click(); }
    SettingTransfers WriteStoreReadBack(const std::array<int, SettingCount>& values) override;
    std::array<std::optional<int>, SettingCount> SettingsLastRead() const override { return LastRead; }
    int SettingHeld(Setting setting) const override;
    bool FactoryOnly(Setting setting) const override;
    void HandOver(std::function<void(bool closing)> takingOver, std::function<bool()> driving) override;
    // Closes as the close button does, but switches actuators left on off without asking: for
    // a close nobody watches (a termination signal).
    void CloseUnattended();

    // Ports
    // The names tried at start-up: COM1..COM255 on Windows, serial devices and named ports elsewhere,
    // and the saved port when it is a network address.
    QStringList PortCandidates() const;
    // Fills the port list with the candidates that open, noting why the others do not.
    void ListPorts();
    void ProbePort(const QString& name);
    // Says which devices did not open and why: a message when none did, standard error otherwise.
    void ExplainRefusedPorts();
    // False when nothing was selected; `error` then says why if the saved value was unreadable.
    bool LoadSavedPort(QString& error);
    void SavePort();
    void Config1Click();
    // The device of the port vanished and the panel waits for it to come back.
    bool WaitingForPort() const { return !goneName_.empty(); }

    // Commands
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button15Click();
    void Button16Click();
    void Button11Click();
    void Button12Click();
    void UpDown1Click();
    void UpDown4Click();
    void UpDown5Click();
    void UpDown7Click();
    void UpDown3Click();
    void UpDown6Click();
    void UpDown2Click();

    // Settings log
    void FillSettingsLog();
    void TabSheet4Show();
    void Image2Click();

    void N1Click();
    void N2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Selects the port named on the command line; false when there is none in the list.
    bool SelectPreferredPort();
    void BuildWindow();
    void BuildMenu();
    void BuildPages(QWidget* client);
    void BuildBottomStrip(QWidget* client);
    void BuildControls();
    void ConnectHandlers();
    // True when the heater confirmed it; a confirmed off settles what was owed only on the port it
    // was owed on.
    bool SendActuatorOff(int actuator);
    bool SendOwedStop();
    void MarkStopOwed();
    // True when the port open now is the one the owed commands belong to.
    bool OwedHere() const;
    // Marks something owed on the port open now.
    void OweOnThisPort();
    QString LeftOnNames() const;
    void StepSetting(Setting setting);
    // The unit text beside the run time, from UpDown2.
    void ShowRunTimeUnit();
    QString ShowSaveDialog(const QString& lastName);
    bool AskReplace(const QString& fileName);
    bool AskSwitchOff(const QString& names);

    void ReportOffUnanswered(const QString& names);
    // Runs a close held back for an exchange or a reselection pause, once neither is under way.
    void CloseIfHeld();
    // The port's device has vanished: closed, shown, and tried again until it is back.
    void LeaveGoneDevice();
    void TryPortAgain();

    StartOptions options_;
    // The window's command buttons and their handlers, in the order they were built; the one list
    // that wires, enables and disables them.
    struct CommandButton {
        QPushButton* button;
        void (TForm1::*click)();
    };
    std::vector<CommandButton> commandButtons_;
#if defined(Q_OS_LINUX)
    QList<RefusedPort> refused_;
#endif
    bool closed_ = false;
    bool centred_ = false;
    // Inside the showing's start-up; a close asked for then waits for its end.
    bool showing_ = false;
    bool closeAfterShowing_ = false;
    // Actuators whose on command went out with no confirmed off since, and a STOP not confirmed;
    // both belong to the heater on owedPort_.
    std::array<bool, ActuatorCount> leftOn_{};
    bool stopOwed_ = false;
    std::string owedPort_;
    bool unattended_ = false;
    bool closeHeld_ = false;
    // Reselections inside their pause, the port closed.
    int reselectionPauses_ = 0;
    QPointer<QMessageBox> switchOffQuestion_;
    // Counts Config1Click calls, so one overtaken by another during its pause steps aside.
    int reselections_ = 0;
    // The port whose device vanished, and its adapter's by-id link (Linux), while the panel waits
    // for it; never another port.
    std::string goneName_;
    QString goneStableName_;
    QTimer* portReturn_ = nullptr;
    // The port open now was taken again by TryPortAgain.
    bool reopened_ = false;
};

extern TForm1* Form1;
