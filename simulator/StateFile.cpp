/*
 * Stores settings as text, with the setting table deciding which names exist. LoadState overlays
 * the lines it recognises on the factory values; SaveState writes each table entry to a temporary
 * file and renames it over the target.
 */
#include "simulator/StateFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

std::optional<Settings> LoadState(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    Settings settings = FactorySettings();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        int value = 0;
        if (!(fields >> name >> value)) continue;
        const auto& table = SettingTable();
        const auto* found = std::find_if(
            table.begin(), table.end(), [&](const SettingInfo& info) { return info.name == name; });
        // Names the table doesn't hold are skipped; if a name appears twice, the later line wins.
        if (found != table.end()) settings[IndexOf(found->setting)] = Clamp(found->setting, value);
    }
    return settings;
}

bool SaveState(const std::filesystem::path& file, const Settings& settings) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const SettingInfo& info : SettingTable())
            out << info.name << ' ' << int{settings[IndexOf(info.setting)]} << '\n';
        out.flush();
        // Flushing first brings a write error, such as a full disk, to light before the rename can
        // replace the old file.
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (!error) return true;
    std::filesystem::remove(temporary, error);
    return false;
}
