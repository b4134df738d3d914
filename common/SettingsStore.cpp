/*
 * Opens the panel's settings by an explicit key or name, so it does not depend on the
 * application's own names; the caller owns the object.
 */
#include "common/SettingsStore.h"

namespace SettingsStore {

std::unique_ptr<QSettings> Open() {
#if defined(Q_OS_WIN)
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Pyrmeld"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Pyrmeld"), QStringLiteral("Pyrmeld"));
#endif
}

} // namespace SettingsStore
