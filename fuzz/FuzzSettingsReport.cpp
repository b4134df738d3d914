// Reads the input as a settings report and checks what the reader makes of it: either seven
// values, each within its line's range, and no message; or no values and a message.
//
// The reader knows the report's lines only from the table it is given, so a table of short lines
// of the same shape (Cyrillic text up to "= ", a range) reaches every branch with short inputs.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "fuzz/Check.h"
#include "service/SettingsReport.h"

namespace {

const SettingsReport::Lines TestLines{{
    {QStringLiteral("Гп = "), 10, 255},
    {QStringLiteral("Г1 = "), 10, 100},
    {QStringLiteral("Г2 = "), 10, 100},
    {QStringLiteral("Тп = "), 0, 9},
    {QStringLiteral("Т1 = "), 0, 10},
    {QStringLiteral("Т2 = "), 0, 10},
    {QStringLiteral("Вр = "), 0, 99},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto contents = SettingsReport::Read(bytes, TestLines, QStringDecoder("windows-1251"));
    FUZZ_CHECK(contents.values.has_value() == contents.error.isEmpty());
    if (contents.values)
        for (std::size_t setting = 0; setting < SettingCount; ++setting) {
            FUZZ_CHECK((*contents.values)[setting] >= TestLines[setting].lowest);
            FUZZ_CHECK((*contents.values)[setting] <= TestLines[setting].highest);
        }
    return 0;
}
