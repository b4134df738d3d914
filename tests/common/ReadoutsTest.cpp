// The readouts' arithmetic and texts, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "common/Readouts.h"

namespace {

// A fixed locale keeps the expected decimal points independent of the machine's regional settings.
const QLocale Dot(QLocale::English, QLocale::UnitedStates);

// The pairs fit a count worth 21.5/256 V plus 0.75 V. Count 64 gives 537.5 hundredths, rounded to
// the even 538, and 192 gives 1612.5, rounded to 1612; adding 75 makes 6.13 and 16.87. Rounding
// after the offset would give 6.12 and 16.88.
TEST(Readouts, VoltageIsRoundedHalfToEvenBeforeTheOffset) {
    const std::pair<int, const char*> cases[] = {
        {0, "0.75"}, {150, "13.35"}, {255, "22.17"}, {64, "6.13"}, {192, "16.87"},
        {3, "1"},    {7, "1.34"},    {183, "16.12"}, {140, "12.51"},
    };
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(Readouts::HundredthsText(Readouts::VoltageHundredths(std::uint8_t(raw)), Dot), text) << raw;
}

TEST(Readouts, TheVoltageStepIsTheLeastGapBetweenNeighbouringCounts) {
    int least = 1000;
    for (int raw = 1; raw < 256; ++raw)
        least = std::min(least, Readouts::VoltageHundredths(std::uint8_t(raw)) - Readouts::VoltageHundredths(std::uint8_t(raw - 1)));
    EXPECT_EQ(Readouts::VoltageStepHundredths(), least);
    // A count is worth about 8.4 hundredths, so rounded neighbours lie 8 or 9 apart.
    EXPECT_EQ(least, 8);
}

// Hundredths are 10000 / period, with ties going to even: 32 gives 312.5 and reads 3.12, 160 gives
// 62.5 and reads 0.62.
TEST(Readouts, FrequencyIsThePeriodsInverseToHundredths) {
    const std::pair<int, const char*> cases[] = {
        {70, "1.43"}, {10, "10"}, {100, "1"}, {255, "0.39"}, {32, "3.12"}, {160, "0.62"}, {71, "1.41"},
    };
    for (const auto& [period, text] : cases)
        EXPECT_EQ(Readouts::HundredthsText(Readouts::FrequencyHundredths(period), Dot), text) << period;
}

// From 118 on the pairs fit raw / 2 + 29 with the fraction dropped: 119 gives 88 and 255 gives
// 156.
TEST(Readouts, TemperatureFollowsTheTableAndGoesOnPastIt) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {25, 25}, {51, 51}, {52, 51}, {60, 56}, {63, 58}, {64, 59}, {100, 78},
        {117, 86}, {118, 88}, {119, 88}, {120, 89}, {200, 129}, {255, 156},
    };
    for (const auto& [raw, celsius] : cases)
        EXPECT_EQ(Readouts::TemperatureCelsius(std::uint8_t(raw)), celsius) << raw;
    // Covers the join between table and formula: a higher count must never read colder.
    for (int raw = 1; raw < 256; ++raw)
        EXPECT_GE(Readouts::TemperatureCelsius(std::uint8_t(raw)), Readouts::TemperatureCelsius(std::uint8_t(raw - 1)));
}

// The whole and the fraction were signed apart: -8 hundredths read "0,-8".
TEST(Readouts, HundredthsOfEitherSignReadAsOneNumber) {
    const QLocale comma(QLocale::Bulgarian, QLocale::Bulgaria);
    // Trailing zeros are dropped, so 80 reads "0,8" and 100 reads "1".
    const std::pair<int, const char*> cases[] = {
        {0, "0"},      {8, "0,08"},     {-8, "-0,08"},   {80, "0,8"},   {-80, "-0,8"},
        {100, "1"},    {-100, "-1"},    {-108, "-1,08"}, {1235, "12,35"}, {-1230, "-12,3"},
    };
    for (const auto& [hundredths, text] : cases)
        EXPECT_EQ(Readouts::HundredthsText(hundredths, comma), text) << hundredths;
}

TEST(Readouts, TheRegionalDecimalSeparatorIsUsed) {
    const QLocale comma(QLocale::Bulgarian, QLocale::Bulgaria);
    EXPECT_EQ(Readouts::HundredthsText(Readouts::VoltageHundredths(150), comma), "13,35");
    EXPECT_EQ(Readouts::HundredthsText(Readouts::FrequencyHundredths(100), comma), "1");
}

} // namespace
