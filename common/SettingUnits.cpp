/*
 * Turns a setting and its value into the text beside it; the value matters only for fuel and run
 * time.
 */
#include "common/SettingUnits.h"

#include "common/Readouts.h"

QString SettingUnitText(Setting setting, int value, const QLocale& locale) {
    switch (setting) {
    case Setting::FuelIgnition:
    case Setting::FuelBurn1:
    case Setting::FuelBurn2:
        // The value is a divisor here, so it must be at least 1: 40 gives 250 hundredths, 2.5 Hz.
        return Readouts::HundredthsText(Readouts::FrequencyHundredths(value), locale) + QStringLiteral(" Hz");
    case Setting::TurbineIgnition:
    case Setting::TurbineBurn1:
    case Setting::TurbineBurn2:
        return QString::fromUtf8(TurbineLevelUnit);
    case Setting::RunTime:
        // 90 itself is still a run time.
        return value > 90 ? QStringLiteral("Непрекъснато") : QString::fromUtf8(RunTimeMinutesUnit);
    }
    return {};
}
