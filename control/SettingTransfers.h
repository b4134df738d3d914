// What became of each of the seven settings written into the heater, stored and read back, so
// nothing is claimed that the heater did not confirm.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "link/SettingCodes.h"

struct SettingTransfer {
    bool written = false; // the heater answered its set command
    std::optional<int> kept; // what it answered when read back; none when it did not
    // Set in the factory only: the heater's own value was sent back, whatever was asked.
    bool factoryOnly = false;
    bool Matches(int wanted) const { return kept == wanted; }
};

struct SettingTransfers {
    std::array<SettingTransfer, SettingCount> settings{};
    // The heater answered the store: what it was sent survives its next power-up.
    bool stored = false;
    const SettingTransfer& operator[](std::size_t setting) const { return settings[setting]; }
    SettingTransfer& operator[](std::size_t setting) { return settings[setting]; }
    // Every setting matches `wanted` and the heater stored them.
    bool AllConfirmed(const std::array<int, SettingCount>& wanted) const;
};
