// A settings report read from disk: at most a little more than a report can be is read, so a
// huge file costs nothing.
#pragma once

#include <QString>

#include "service/SettingsReport.h"

// The file's seven values, or a message naming the file and what is wrong with it.
SettingsReport::Contents ReadSettingsFile(const QString& fileName);
