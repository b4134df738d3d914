// Each of the seven settings as a technician knows it: the name the settings report and the
// windows give it, and the values it takes, which the panel's spinners and the report's reader
// keep to. Beside the codes, so that both go by the same Setting.
#pragma once

#include <array>

#include "link/SettingCodes.h"

struct SettingRange {
    Setting setting;
    const char* name; // UTF-8
    int lowest;
    int highest;
};

// Indexed by IndexOf(setting).
inline constexpr std::array<SettingRange, SettingCount> SettingRanges{{
    {Setting::FuelIgnition, "Горивна Помпа Режим Палене", 10, 255},
    {Setting::FuelBurn1, "Горивна Помпа Режим Горене 1", 10, 100},
    {Setting::FuelBurn2, "Горивна Помпа Режим Горене 2", 10, 100},
    {Setting::TurbineIgnition, "Турбина Режим Палене", 0, 9},
    {Setting::TurbineBurn1, "Турбина Режим Горене 1", 0, 10},
    {Setting::TurbineBurn2, "Турбина Режим Горене 2", 0, 10},
    {Setting::RunTime, "Време на Работа", 0, 99},
}};

constexpr const SettingRange& RangeOf(Setting setting) { return SettingRanges[IndexOf(setting)]; }
