// Where the panel keeps what it remembers between runs, for every window of it.
#pragma once

#include <QSettings>
#include <memory>

// HKEY_CURRENT_USER\Software\Pyrmeld on Windows, the user's settings file elsewhere.
std::unique_ptr<QSettings> OpenSettingsStore();
