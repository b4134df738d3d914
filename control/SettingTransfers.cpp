/*
 * Tells whether the heater confirmed the whole set, by read-back values and store answer.
 */
#include "control/SettingTransfers.h"

bool SettingTransfers::AllConfirmed(const std::array<int, SettingCount>& wanted) const {
    for (std::size_t setting = 0; setting < SettingCount; ++setting)
        if (!settings[setting].Matches(wanted[setting])) return false;
    return stored;
}
