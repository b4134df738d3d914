/*
 * Holds the limits and factory value of each setting and answers lookups on them. Going from a
 * setting to its limits is a direct index into the table, while going from a command code to a
 * setting is a search through the protocol's SettingCodes.
 */
#include "simulator/HeaterSettings.h"

#include <algorithm>

namespace {

// Factory values deliberately differ from the panel's design positions, so a read-back shows.
constexpr std::array<SettingInfo, SettingCount> Table{{
    {Setting::FuelIgnition, "FuelIgnition", 10, 255, 120},
    {Setting::FuelBurn1, "FuelBurn1", 10, 100, 60},
    {Setting::FuelBurn2, "FuelBurn2", 10, 100, 45},
    {Setting::TurbineIgnition, "TurbineIgnition", 0, 9, 6},
    {Setting::TurbineBurn1, "TurbineBurn1", 0, 10, 4},
    {Setting::TurbineBurn2, "TurbineBurn2", 0, 10, 7},
    {Setting::RunTime, "RunTime", 0, 99, 30},
}};

// Member picks the set or the get code, so one search serves both directions. A code that belongs
// to no setting gives nullopt.
template <typename Member> std::optional<Setting> FindBy(Member member, std::uint8_t code) {
    const auto* found = std::find_if(SettingCodes.begin(), SettingCodes.end(),
                                     [&](const SettingCommands& codes) { return CodeOf(codes.*member) == code; });
    return found == SettingCodes.end() ? std::nullopt : std::optional(found->setting);
}

// Rows must stand in IndexOf order, or a setting gets another's limits.
const SettingInfo& InfoOf(Setting setting) {
    return Table[IndexOf(setting)];
}

} // namespace

const std::array<SettingInfo, SettingCount>& SettingTable() {
    return Table;
}

Settings FactorySettings() {
    Settings settings{};
    for (const SettingInfo& info : Table)
        settings[IndexOf(info.setting)] = info.factory;
    return settings;
}

// Takes an int so values beyond a byte are limited before narrowing: for FuelBurn1, 300 becomes
// 100 and -5 becomes 10.
std::uint8_t Clamp(Setting setting, int value) {
    const SettingInfo& info = InfoOf(setting);
    return static_cast<std::uint8_t>(std::clamp<int>(value, info.min, info.max));
}

std::optional<Setting> SettingSetBy(std::uint8_t code) {
    return FindBy(&SettingCommands::set, code);
}

std::optional<Setting> SettingReadBy(std::uint8_t code) {
    return FindBy(&SettingCommands::get, code);
}
