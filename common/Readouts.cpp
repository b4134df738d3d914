#include "common/Readouts.h"

#include "link/Frame.h"

#include <array>

namespace Readouts {

namespace {

// Degrees Celsius of the raw temperature counts 0..119.
constexpr std::array<std::uint8_t, 120> TemperatureTable = [] {
    std::array<std::uint8_t, 120> table{};
    for (int raw = 0; raw <= 51; ++raw) table[raw] = static_cast<std::uint8_t>(raw);
    constexpr std::uint8_t above51[] = {
        51, 52, 52, 53, 53, 54, 54, 55, 56, 56, 57, 58, // 52..63
        59, 60, 61, 61, 62, 62, 63, 63, 64, 64, 65, 65, // 64..75
        66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 71, 71, // 76..87
        72, 72, 73, 73, 74, 74, 75, 75, 76, 76, 77, 77, // 88..99
        78, 78, 79, 79, 80, 80, 81, 81, 82, 82, 83, 83, // 100..111
        84, 84, 85, 85, 86, 86, 88, 88,                 // 112..119
    };
    for (std::size_t i = 0; i < std::size(above51); ++i) table[52 + i] = above51[i];
    return table;
}();

// Integer division rounded half to even, for non-negative operands.
int DivideRoundingHalfToEven(int numerator, int denominator) {
    const int quotient = numerator / denominator;
    const int twiceRemainder = 2 * (numerator % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

} // namespace

QString HundredthsText(int hundredths, const QLocale& locale) {
    // The sign once, in front: a dip that is a rise (-0,08) has a whole part of 0.
    const QString sign = hundredths < 0 ? QStringLiteral("-") : QString();
    const int magnitude = hundredths < 0 ? -hundredths : hundredths;
    const int whole = magnitude / 100;
    const int fraction = magnitude % 100;
    if (fraction == 0) return sign + QString::number(whole);
    QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    if (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    return sign + QString::number(whole) + locale.decimalPoint() + digits;
}

int VoltageHundredths(std::uint8_t raw) {
    // raw x 0.083984375 x 100 = raw x 4300 / 512, exactly
    return DivideRoundingHalfToEven(raw * 4300, 512) + 75;
}

int VoltageStepHundredths() { return VoltageHundredths(1) - VoltageHundredths(0); }

int FrequencyHundredths(int period) { return DivideRoundingHalfToEven(10000, period); }

int TemperatureCelsius(std::uint8_t raw) {
    if (raw < TemperatureTable.size()) return TemperatureTable[raw];
    // Past the table, the sensor's last slope of about half a degree per count goes on.
    return TemperatureTable.back() + (raw - 118) / 2;
}

QString ModeName(std::uint8_t mode) {
    const auto text = HeaterModeText(mode);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
}

} // namespace Readouts
