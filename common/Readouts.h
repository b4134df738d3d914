// Number texts and conversions of the readouts, free of any widget so they are easy to check.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace Readouts {

// A count of hundredths as a decimal text: trailing zeros and a bare separator dropped.
QString HundredthsText(int hundredths, const QLocale& locale);

// Supply voltage in hundredths of a volt: the raw count at 43/512 V, rounded half to even to
// hundredths, then the 0.75 V offset.
int VoltageHundredths(std::uint8_t raw);
// The least change of the supply the voltage readout can show, one raw count: neighbouring counts
// read 0.08 or 0.09 V apart.
int VoltageStepHundredths();

// Pulse frequency in hundredths of a hertz of a pulse period in hundredths of a second (>= 1).
int FrequencyHundredths(int period);

// Housing temperature in whole degrees Celsius.
int TemperatureCelsius(std::uint8_t raw);

// The mode's name without the status line's leading blank; empty for an unknown mode.
QString ModeName(std::uint8_t mode);

} // namespace Readouts
