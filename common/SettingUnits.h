// What the panel shows beside a setting's value, for every window and paper that shows one.
#pragma once

#include <QLocale>
#include <QString>

#include "link/SettingCodes.h"

// Beside the turbine's levels, and the run time's unit until its spinner is read.
inline constexpr const char* TurbineLevelUnit = "Степен";
inline constexpr const char* RunTimeMinutesUnit = "Минути";

// A fuel period as the pump's frequency in hertz, the turbine's "Степен", the run time's
// minutes or, above 90, continuous running.
QString SettingUnitText(Setting setting, int value, const QLocale& locale);
