// A settings report the panel saved, read back as the seven values it lists. Any file may turn up
// here, so everything about it is checked, and the first fault is told with its line number.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <array>
#include <optional>

#include "link/SettingCodes.h"

namespace SettingsReport {

// Larger than any report could be, by far.
inline constexpr qsizetype MostBytes = 64 * 1024;
inline constexpr const char* Heading = "Настройки";

// A setting's line: its text up to the value, and the range of its spinner.
struct Line {
    QString text;
    int lowest;
    int highest;
};
using Lines = std::array<Line, SettingCount>;

struct Contents {
    // Indexed by IndexOf(setting); none when the file is no good report.
    std::optional<std::array<int, SettingCount>> values;
    // Why not, in words for the user.
    QString error;
};

// UTF-8 with or without a byte-order mark, else the ANSI code page `ansi`; CR LF or LF.
Contents Read(const QByteArray& bytes, const Lines& lines, QStringDecoder ansi);

} // namespace SettingsReport
