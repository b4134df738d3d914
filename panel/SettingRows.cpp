#include "panel/SettingRows.h"

// The turbine's ignition level is set at the factory only: its spinner is never enabled.
const std::array<SettingRow, SettingCount> SettingRows{{
    {Setting::FuelIgnition, &TForm1::PageFuel, &TForm1::Edit1, "Edit1", &TForm1::UpDown1, "UpDown1",
     &TForm1::UpDown1Click, "РЕЖИМ ПАЛЕНЕ", 240, 82, 70, SpinnerUse::AlsoDuringTests, &TForm1::Label17},
    {Setting::FuelBurn1, &TForm1::PageFuel, &TForm1::Edit4, "Edit4", &TForm1::UpDown4, "UpDown4",
     &TForm1::UpDown4Click, "РЕЖИМ ГОРЕНЕ 1", 240, 138, 70, SpinnerUse::AlsoDuringTests, &TForm1::Label18},
    {Setting::FuelBurn2, &TForm1::PageFuel, &TForm1::Edit5, "Edit5", &TForm1::UpDown5, "UpDown5",
     &TForm1::UpDown5Click, "РЕЖИМ ГОРЕНЕ 2", 238, 194, 70, SpinnerUse::AlsoDuringTests, &TForm1::Label20},
    {Setting::TurbineIgnition, &TForm1::TabSheet3, &TForm1::Edit7, "Edit7", &TForm1::UpDown7, "UpDown7",
     &TForm1::UpDown7Click, "РЕЖИМ ПАЛЕНЕ", 240, 82, 5, SpinnerUse::Locked, nullptr},
    {Setting::TurbineBurn1, &TForm1::TabSheet3, &TForm1::Edit3, "Edit3", &TForm1::UpDown3, "UpDown3",
     &TForm1::UpDown3Click, "РЕЖИМ ГОРЕНЕ 1", 240, 138, 5, SpinnerUse::AlsoDuringTests, nullptr},
    {Setting::TurbineBurn2, &TForm1::TabSheet3, &TForm1::Edit6, "Edit6", &TForm1::UpDown6, "UpDown6",
     &TForm1::UpDown6Click, "РЕЖИМ ГОРЕНЕ 2", 240, 194, 5, SpinnerUse::AlsoDuringTests, nullptr},
    {Setting::RunTime, &TForm1::TabSheet2, &TForm1::Edit2, "Edit2", &TForm1::UpDown2, "UpDown2",
     &TForm1::UpDown2Click, "ВРЕМЕ на РАБОТА", 264, 34, 60, SpinnerUse::WithAllControls, nullptr},
}};
