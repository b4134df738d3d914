// Before a report's values go into a heater, the values the heater holds are kept as a report of
// their own in the user's data folder, so a technician can always put them back.
#pragma once

#include <QDateTime>
#include <QString>

class HeaterControl;

struct SettingsBackup {
    bool saved = false;
    QString fileName; // where it went
    QString error;    // why not, in words for the user
};

// The seven values the heater last told on this connection, as the "Лог Файл" page saves them,
// in a file named by `at` and the port, never replacing an earlier one.
SettingsBackup BackUpSettings(const HeaterControl& control, const QDateTime& at = QDateTime::currentDateTime());
