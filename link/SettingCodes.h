// The heater's seven settings as the protocol knows them: which command sets and which reads
// each, in the order the settings are written and read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/Frame.h"

enum class Setting : std::uint8_t {
    FuelIgnition,
    FuelBurn1,
    FuelBurn2,
    TurbineIgnition,
    TurbineBurn1,
    TurbineBurn2,
    RunTime,
};

inline constexpr std::size_t SettingCount = 7;

constexpr std::size_t IndexOf(Setting setting) { return static_cast<std::size_t>(setting); }

struct SettingCommands {
    Setting setting;
    Command set;
    Command get;
};

// Indexed by IndexOf(setting).
inline constexpr std::array<SettingCommands, SettingCount> SettingCodes{{
    {Setting::FuelIgnition, Command::SetFuelIgnition, Command::GetFuelIgnition},
    {Setting::FuelBurn1, Command::SetFuelBurn1, Command::GetFuelBurn1},
    {Setting::FuelBurn2, Command::SetFuelBurn2, Command::GetFuelBurn2},
    {Setting::TurbineIgnition, Command::SetTurbineIgnition, Command::GetTurbineIgnition},
    {Setting::TurbineBurn1, Command::SetTurbineBurn1, Command::GetTurbineBurn1},
    {Setting::TurbineBurn2, Command::SetTurbineBurn2, Command::GetTurbineBurn2},
    {Setting::RunTime, Command::SetRunTime, Command::GetRunTime},
}};

constexpr const SettingCommands& CodesOf(Setting setting) { return SettingCodes[IndexOf(setting)]; }
