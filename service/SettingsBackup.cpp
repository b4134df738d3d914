/*
 * Turns the values a heater last reported into a text file before anything overwrites them.
 * BackUpSettings collects the values, makes the folder, picks a free name and writes the report;
 * the first step that fails ends it with `saved` false and a message. The settings page and the
 * unattended write both call it and go no further unless `saved` is true.
 */
#include "service/SettingsBackup.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "control/HeaterControl.h"
#include "control/SettingsReport.h"

namespace {

// "/dev/ttyUSB0" as "dev-ttyUSB0", "tcp://host:4001" as "tcp-host-4001": letters and digits
// only, of any script, so the name is good on every system.
QString PortInFileName(const QString& port) {
    QString name;
    for (const QChar character : port) {
        if (character.isLetterOrNumber() || character == QLatin1Char('_')) name += character;
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('-'))) name += QLatin1Char('-');
    }
    while (name.endsWith(QLatin1Char('-'))) name.chop(1);
    return name.isEmpty() ? QStringLiteral("без-порт") : name;
}

} // namespace

SettingsBackup BackUpSettings(const HeaterControl& control, const QDateTime& at) {
    SettingsReport::Values values{};
    const auto told = control.SettingsLastRead();
    for (std::size_t setting = 0; setting < SettingCount; ++setting) {
        // One value not yet told refuses the whole backup, as a partial report could not put
        // everything back.
        if (!told[setting]) return {false, {}, QStringLiteral("печката още не е казала всичките си настройки")};
        values[setting] = *told[setting];
    }
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/резервни-копия");
    if (!QDir().mkpath(folder))
        return {false, {}, QStringLiteral("папката %1 не се създава").arg(QDir::toNativeSeparators(folder))};
    const QString stem = folder + QStringLiteral("/настройки-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
                         QLatin1Char('-') + PortInFileName(QString::fromStdString(control.PortInUse()));
    // Two writes within a second keep both earlier states.
    QString fileName = stem + QStringLiteral(".txt");
    // The first clash gets "-2", the next "-3".
    for (int again = 2; QFile::exists(fileName); ++again) fileName = stem + QStringLiteral("-%1.txt").arg(again);
    const QString shown = QDir::toNativeSeparators(fileName);
    QString error;
    if (!SettingsReport::WriteFile(fileName, SettingsReport::Lines(values), error))
        return {false, shown, QStringLiteral("%1 не се записва: %2").arg(shown, error)};
    return {true, shown, {}};
}
