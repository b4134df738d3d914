// A set of seven settings written into the heater with the main window's exchanges, stored, and
// read back, as its button "Запис на Настройките в Печката" does, telling of each setting what
// became of it, so nothing is claimed that the heater did not confirm.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "link/SettingCodes.h"

class TForm1;

struct SettingTransfer {
    bool written = false; // the heater answered its set command
    std::optional<int> kept; // what it answered when read back; none when it did not
    // Set in the factory only: the heater's own value was sent back, whatever the file said.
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

// Empty when the write may go ahead; otherwise why not, in words for the user.
QString WhyNotWrite(const TForm1& form);

// Writes `values` (indexed by IndexOf(setting)), stores them, reads all seven back; the spinners
// and their fall-back values follow what was read. The caller checks WhyNotWrite first.
SettingTransfers WriteSettings(TForm1& form, const std::array<int, SettingCount>& values);
