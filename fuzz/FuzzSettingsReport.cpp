// Reads the input as a settings report and checks what the reader makes of it: either seven
// values, each within its line's range, and no message; or no values and a message.
//
// The reader knows the report's lines only from the table it is given, so a table of short names
// of the same shape (Cyrillic, a range) reaches every branch with short inputs.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "control/SettingsReport.h"
#include "fuzz/Check.h"

namespace {

constexpr SettingsReport::Ranges TestRanges{{
    {Setting::FuelIgnition, "Гп", 10, 255},
    {Setting::FuelBurn1, "Г1", 10, 100},
    {Setting::FuelBurn2, "Г2", 10, 100},
    {Setting::TurbineIgnition, "Тп", 0, 9},
    {Setting::TurbineBurn1, "Т1", 0, 10},
    {Setting::TurbineBurn2, "Т2", 0, 10},
    {Setting::RunTime, "Вр", 0, 99},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto contents = SettingsReport::Read(bytes, TestRanges, QStringDecoder("windows-1251"));
    FUZZ_CHECK(contents.values.has_value() == contents.error.isEmpty());
    if (contents.values)
        for (std::size_t setting = 0; setting < SettingCount; ++setting) {
            FUZZ_CHECK((*contents.values)[setting] >= TestRanges[setting].lowest);
            FUZZ_CHECK((*contents.values)[setting] <= TestRanges[setting].highest);
        }
    return 0;
}
