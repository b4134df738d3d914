// `pyrmeld --write-settings FILE.txt`: the settings page's write for a programming station, with
// no one at the panel. It waits for the connection, writes, and ends the program with its status.
#pragma once

#include <QStringList>
#include <array>

#include "link/SettingCodes.h"
#include "service/SettingsTransfer.h"

class HeaterControl;

enum WriteSettingsStatus { AllMatch = 0, SomeDiffer = 1, BadFile = 2 };

// One line per setting, in the report's words.
QStringList TransferLines(const std::array<int, SettingCount>& wanted, const SettingTransfers& transfers);

// Once `control` has reached the heater (or after `patienceMs` without), keeps the heater's own
// values as a backup, writes `values`, prints where the backup went and the lines on standard
// output and exits the event loop with the status; without the backup it writes nothing.
void WriteSettingsWhenConnected(HeaterControl& control, const std::array<int, SettingCount>& values, int patienceMs);
