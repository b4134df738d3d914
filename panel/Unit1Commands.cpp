#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "panel/ActuatorRows.h"
#include "panel/Unit1.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {
constexpr int BarFull = 255;
}

// Every command first checks this and does nothing at all otherwise, even with its button enabled.
bool TForm1::HeaterReachable() const { return Port.PortOpen() && Connected; }

bool TForm1::OwedHere() const { return Port.PortOpen() && Port.OpenName() == owedPort_; }

std::string TForm1::PortInUse() const { return Port.PortOpen() ? Port.OpenName() : std::string(); }

void TForm1::WhenFree(QObject* context, std::function<void()> act) {
    if (!CommandMustWait()) return act();
    QTimer::singleShot(OwedRetryMs, context, [this, context, act = std::move(act)]() mutable {
        WhenFree(context, std::move(act));
    });
}

void TForm1::HandOver(std::function<void(bool closing)> takingOver, std::function<bool()> driving) {
    TakingOver = std::move(takingOver);
    DrivingTheHeater = std::move(driving);
}

void TForm1::OweOnThisPort() {
    // What another heater is still owed stays that heater's: a reselection delivered it or told.
    if (!SomethingOwed()) owedPort_ = Port.OpenName();
}

// An off that went unanswered may never have arrived, so only a confirmed one leaves the record,
// and only from the heater it was owed to.
bool TForm1::SendActuatorOff(int actuator) {
    const bool confirmed = Transact(ActuatorRows[actuator].off, 0) == 1;
    if (confirmed && OwedHere()) leftOn_[actuator] = false;
    return confirmed;
}

bool TForm1::SendOwedStop() {
    Feed.Commanded(Button2->text().toStdString());
    if (Transact(Command::Stop, 0) != 1) return false;
    // The heater stops whatever runs, by hand or not.
    if (OwedHere()) {
        stopOwed_ = false;
        leftOn_ = {};
    }
    return true;
}

void TForm1::MarkStopOwed() {
    // Only where nothing is owed to another heater: that one's record is not this one's.
    if (SomethingOwed() && !OwedHere()) return;
    OweOnThisPort();
    stopOwed_ = true;
}

void TForm1::OweStop() {
    MarkStopOwed();
    // Out of reach, the connect sequence delivers it when the heater answers again.
    WhenFree(this, [this] {
        if (stopOwed_ && HeaterReachable() && OwedHere()) Button2Click();
    });
}

bool TForm1::DeliverOwed() {
    if (!SomethingOwed()) return true;
    if (!HeaterReachable() || !OwedHere()) return false;
    // As the buttons do, so the window shows what was switched off.
    if (stopOwed_) Button2Click();
    for (int actuator = 0; actuator < ActuatorCount; ++actuator)
        if (leftOn_[actuator]) SwitchActuatorOff(actuator);
    return !SomethingOwed();
}

QString TForm1::ActuatorName(int actuator) const { return QString::fromUtf8(ActuatorRows[actuator].name); }

QString TForm1::LeftOnNames() const {
    QStringList names;
    for (int actuator = 0; actuator < ActuatorCount; ++actuator)
        if (leftOn_[actuator]) names << QStringLiteral("„%1“").arg(ActuatorName(actuator));
    return names.join(QStringLiteral(", "));
}

QString TForm1::OwedNames() const {
    const QString actuators = LeftOnNames();
    if (!stopOwed_) return actuators;
    return actuators.isEmpty() ? QStringLiteral("СТОП") : QStringLiteral("СТОП, ") + actuators;
}

bool TForm1::HeaterAtRest() const {
    return HeaterReachable() && LastMode == static_cast<std::uint8_t>(HeaterMode::Stopped) && !Running &&
           !SomethingOwed();
}

bool TForm1::SwitchActuatorOn(int actuator) {
    if (!HeaterReachable()) return false;
    const ActuatorRow& row = ActuatorRows[actuator];
    QProgressBar* bar = this->*row.bar;
    DisableAllControls();
    EnableSettingSpinners();
    (this->*row.offButton)->setEnabled(true);
    // A lost connection enables every button while an actuator may still run; only one runs by
    // hand, so the one the panel left on goes off before the next comes on, or the next stays off.
    for (int other = 0; other < ActuatorCount; ++other) {
        if (other == actuator || !leftOn_[other]) continue;
        const bool refused = Busy;
        const bool confirmed = SendActuatorOff(other);
        if (!refused) (this->*ActuatorRows[other].bar)->setValue(0);
        if (!confirmed) {
            bar->setValue(0);
            return false;
        }
    }
    if (!Busy) {
        OweOnThisPort();
        leftOn_[actuator] = true;
    }
    Feed.Commanded(std::string(row.name) + " вкл.");
    const bool confirmed = Transact(row.on, 0) == 1;
    bar->setValue(confirmed ? BarFull : 0);
    return confirmed;
}

void TForm1::SwitchActuatorOff(int actuator) {
    if (!HeaterReachable()) return;
    EnableAllControls();
    const ActuatorRow& row = ActuatorRows[actuator];
    (this->*row.bar)->setValue(0);
    Feed.Commanded(std::string(row.name) + " изкл.");
    SendActuatorOff(actuator);
}

bool TForm1::ActuatorLeftOn() const {
    return std::find(leftOn_.begin(), leftOn_.end(), true) != leftOn_.end();
}

void TForm1::Button3Click() { SwitchActuatorOn(0); }
void TForm1::Button10Click() { SwitchActuatorOn(1); }
void TForm1::Button16Click() { SwitchActuatorOn(2); }
void TForm1::Button7Click() { SwitchActuatorOn(3); }

void TForm1::Button4Click() { SwitchActuatorOff(0); }
void TForm1::Button9Click() { SwitchActuatorOff(1); }
void TForm1::Button15Click() { SwitchActuatorOff(2); }
void TForm1::Button8Click() { SwitchActuatorOff(3); }

void TForm1::Button1Click() {
    if (!HeaterReachable()) return;
    DisableAllControls();
    EnableSettingSpinners();
    Button2->setEnabled(true);
    Feed.Commanded(Button1->text().toStdString());
    // The heater's own program runs the actuators from here: none is on by hand any more, and a
    // STOP still owed from before would undo the start asked for now.
    if (Transact(Command::Start, 0) == 1 && OwedHere()) {
        leftOn_ = {};
        stopOwed_ = false;
    }
    Running = true;
}

void TForm1::Button2Click() {
    if (!HeaterReachable()) return;
    EnableAllControls();
    // Owed until the heater confirms it, so a STOP lost on the line goes out again.
    MarkStopOwed();
    SendOwedStop();
    Running = false;
    Image1->setVisible(true);
}

void TForm1::StepSetting(Setting setting) {
    if (!HeaterReachable()) return;
    UpDown* spinner = SpinnerOf(setting);
    int& lastGood = LastGoodValue[IndexOf(setting)];
    if (Transact(CodesOf(setting).set, static_cast<std::uint8_t>(spinner->Position())) == 1)
        spinner->SetPosition(ReplyValue);
    else
        spinner->SetPosition(lastGood);
    if (setting == Setting::RunTime) ShowRunTimeUnit();
    lastGood = spinner->Position();
}

void TForm1::UpDown1Click() {
    UpdateFrequencyLabels();
    StepSetting(Setting::FuelIgnition);
}

void TForm1::UpDown4Click() {
    UpdateFrequencyLabels();
    StepSetting(Setting::FuelBurn1);
}

void TForm1::UpDown5Click() {
    UpdateFrequencyLabels();
    StepSetting(Setting::FuelBurn2);
}

void TForm1::UpDown7Click() { StepSetting(Setting::TurbineIgnition); }
void TForm1::UpDown3Click() { StepSetting(Setting::TurbineBurn1); }
void TForm1::UpDown6Click() { StepSetting(Setting::TurbineBurn2); }

void TForm1::UpDown2Click() {
    ShowRunTimeUnit();
    StepSetting(Setting::RunTime);
}

void TForm1::Button11Click() {
    if (!HeaterReachable()) return;
    std::array<int, SettingCount> shown{};
    for (const SettingCommands& codes : SettingCodes) shown[IndexOf(codes.setting)] = SettingHeld(codes.setting);
    WriteStoreReadBack(shown);
}

void TForm1::Button12Click() {
    if (!HeaterReachable()) return;
    DisableAllControls();
    Transact(Command::FactoryReset, 0);
    ReadAllSettings();
    EnableAllControls();
    FillSettingsLog();
}
