#include "UpDown.h"
#include "Unit1.h"

namespace {

struct SettingCodes {
    TForm1::Setting setting;
    Command set;
    Command get;
};

// In the order the settings are written and read.
constexpr SettingCodes Settings[] = {
    {TForm1::FuelIgnition, Command::SetFuelIgnition, Command::GetFuelIgnition},
    {TForm1::FuelBurn1, Command::SetFuelBurn1, Command::GetFuelBurn1},
    {TForm1::FuelBurn2, Command::SetFuelBurn2, Command::GetFuelBurn2},
    {TForm1::TurbineIgnition, Command::SetTurbineIgnition, Command::GetTurbineIgnition},
    {TForm1::TurbineBurn1, Command::SetTurbineBurn1, Command::GetTurbineBurn1},
    {TForm1::TurbineBurn2, Command::SetTurbineBurn2, Command::GetTurbineBurn2},
    {TForm1::RunTime, Command::SetRunTime, Command::GetRunTime},
};

} // namespace

UpDown* TForm1::SpinnerOf(Setting setting) const {
    const std::array spinners{UpDown1, UpDown4, UpDown5, UpDown7, UpDown3, UpDown6, UpDown2};
    return spinners[setting];
}

void TForm1::WriteAllSettings() {
    for (const auto& codes : Settings)
        Transact(codes.set, static_cast<std::uint8_t>(SpinnerOf(codes.setting)->Position()));
}

void TForm1::ReadAllSettings() {
    Transact(Command::BeforeSettingsRead, 0);
    for (const auto& codes : Settings)
        if (Transact(codes.get, 0) == 1) SpinnerOf(codes.setting)->SetPosition(ReplyValue);
}
