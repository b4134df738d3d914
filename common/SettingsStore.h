// Where the panel keeps what outlives a run (the chosen port, the windows' sizes): the registry
// key HKEY_CURRENT_USER\Software\Pyrmeld on Windows, the user's settings file elsewhere.
#pragma once

#include <QSettings>
#include <memory>

namespace SettingsStore {

std::unique_ptr<QSettings> Open();

} // namespace SettingsStore
