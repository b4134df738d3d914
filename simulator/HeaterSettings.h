// The seven adjustable values the heater's controller keeps, with their limits and factory values;
// the commands that set and read them are the protocol's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/SettingCodes.h"

using Settings = std::array<std::uint8_t, SettingCount>;

struct SettingInfo {
    Setting setting;
    std::string_view name; // as written to the state file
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
