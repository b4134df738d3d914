// The seven adjustable values the heater's controller keeps, with their limits and factory values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Frame.h"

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

using Settings = std::array<std::uint8_t, SettingCount>;

constexpr std::size_t IndexOf(Setting setting) {
    return static_cast<std::size_t>(setting);
}

struct SettingInfo {
    Setting setting;
    std::string_view name; // as written to the state file
    Command setCommand;
    Command getCommand;
    std::uint8_t min;
    std::uint8_t max;
    std::uint8_t factory;
};

const std::array<SettingInfo, SettingCount>& SettingTable();

Settings FactorySettings();

std::uint8_t Clamp(Setting setting, int value);

// The setting a set or get command names.
std::optional<Setting> SettingSetBy(std::uint8_t code);
std::optional<Setting> SettingReadBy(std::uint8_t code);

// Above this the run time means "run until stopped".
inline constexpr std::uint8_t LongestTimedRun = 90;
