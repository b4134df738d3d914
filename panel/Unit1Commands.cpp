#include <QProgressBar>
#include <QPushButton>

#include "Picture.h"
#include "UpDown.h"
#include "Unit1.h"

namespace {
constexpr int BarFull = 255;
}

void TForm1::SwitchActuatorOn(QPushButton* offButton, QProgressBar* bar, Command command) {
    if (!Port.PortOpen() || !Connected) return;
    DisableAllControls();
    EnableSettingSpinners();
    offButton->setEnabled(true);
    bar->setValue(Transact(command, 0) == 1 ? BarFull : 0);
}

void TForm1::SwitchActuatorOff(QProgressBar* bar, Command command) {
    if (!Port.PortOpen() || !Connected) return;
    EnableAllControls();
    bar->setValue(0);
    Transact(command, 0);
}

void TForm1::Button3Click() { SwitchActuatorOn(Button4, ProgressBar1, Command::GlowPlugOn); }
void TForm1::Button10Click() { SwitchActuatorOn(Button9, ProgressBar4, Command::WaterPumpOn); }
void TForm1::Button16Click() { SwitchActuatorOn(Button15, ProgressBar3, Command::FuelPumpOn); }
void TForm1::Button7Click() { SwitchActuatorOn(Button8, ProgressBar5, Command::TurbineOn); }

void TForm1::Button4Click() { SwitchActuatorOff(ProgressBar1, Command::GlowPlugOff); }
void TForm1::Button9Click() { SwitchActuatorOff(ProgressBar4, Command::WaterPumpOff); }
void TForm1::Button15Click() { SwitchActuatorOff(ProgressBar3, Command::FuelPumpOff); }
void TForm1::Button8Click() { SwitchActuatorOff(ProgressBar5, Command::TurbineOff); }

void TForm1::Button1Click() {
    if (!Port.PortOpen() || !Connected) return;
    DisableAllControls();
    EnableSettingSpinners();
    Button2->setEnabled(true);
    Transact(Command::Start, 0);
    Running = true;
}

void TForm1::Button2Click() {
    if (!Port.PortOpen() || !Connected) return;
    EnableAllControls();
    Transact(Command::Stop, 0);
    Running = false;
    Image1->setVisible(true);
}

void TForm1::StepSetting(Setting setting, Command setCommand) {
    if (!Port.PortOpen() || !Connected) return;
    UpDown* spinner = SpinnerOf(setting);
    if (Transact(setCommand, static_cast<std::uint8_t>(spinner->Position())) == 1)
        spinner->SetPosition(ReplyValue);
    else
        spinner->SetPosition(LastGoodValue[setting]);
    if (setting == RunTime) ShowRunTimeUnit();
    LastGoodValue[setting] = spinner->Position();
}

void TForm1::UpDown1Click() {
    UpdateFrequencyLabels();
    StepSetting(FuelIgnition, Command::SetFuelIgnition);
}

void TForm1::UpDown4Click() {
    UpdateFrequencyLabels();
    StepSetting(FuelBurn1, Command::SetFuelBurn1);
}

void TForm1::UpDown5Click() {
    UpdateFrequencyLabels();
    StepSetting(FuelBurn2, Command::SetFuelBurn2);
}

void TForm1::UpDown7Click() { StepSetting(TurbineIgnition, Command::SetTurbineIgnition); }
void TForm1::UpDown3Click() { StepSetting(TurbineBurn1, Command::SetTurbineBurn1); }
void TForm1::UpDown6Click() { StepSetting(TurbineBurn2, Command::SetTurbineBurn2); }

void TForm1::UpDown2Click() {
    ShowRunTimeUnit();
    StepSetting(RunTime, Command::SetRunTime);
}

void TForm1::Button11Click() {
    if (!Port.PortOpen() || !Connected) return;
    DisableAllControls();
    WriteAllSettings();
    Transact(Command::SaveSettings, 0);
    ReadAllSettings();
    EnableAllControls();
    FillSettingsLog();
}

void TForm1::Button12Click() {
    if (!Port.PortOpen() || !Connected) return;
    DisableAllControls();
    Transact(Command::FactoryReset, 0);
    ReadAllSettings();
    EnableAllControls();
    FillSettingsLog();
}
