// The heater's saved settings on disk, so a restarted heater keeps what SaveSettings stored.
// One "Name value" line per setting.
#pragma once

#include <filesystem>
#include <optional>

#include "simulator/HeaterSettings.h"

// Nullopt when the file cannot be read. Missing or unreadable lines keep their factory value;
// values beyond the limits are clamped.
std::optional<Settings> LoadState(const std::filesystem::path& file);

// Replaces the file through a temporary one beside it, so an interrupted write never leaves a
// half-written file behind.
bool SaveState(const std::filesystem::path& file, const Settings& settings);
