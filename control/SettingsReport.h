// The settings report: the text file the main window's "Лог Файл" page saves, and the service
// window's settings page and --write-settings read back. Its writer and its reader sit side by side
// so that they cannot drift apart. Any file may be read as one, so the reader checks everything
// about it and tells the first fault with its line number.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <array>
#include <optional>

#include "link/SettingRanges.h"

namespace SettingsReport {

// Larger than any report could be, by far.
inline constexpr qsizetype MostBytes = 64 * 1024;
inline constexpr const char* Heading = "Настройки";

using Values = std::array<int, SettingCount>; // indexed by IndexOf(setting)
using Ranges = std::array<SettingRange, SettingCount>;

// The chosen name with the extension of its last path element replaced by, or given, ".txt".
QString NameFor(const QString& chosen);

// Whether two names name the same file as the system's file names go: without regard to case
// on Windows and macOS.
bool SameName(const QString& first, const QString& second,
              Qt::CaseSensitivity fileNames =
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
                  Qt::CaseInsensitive
#else
                  Qt::CaseSensitive
#endif
);

// "Време на Работа = 60", as the report and the unattended write word a setting.
QString LineOf(Setting setting, int value);

// The heading and a line a setting, in the protocol's order.
QStringList Lines(const Values& values);

// Lines ending in CR LF in the ANSI code page without a byte-order mark; when that code page
// cannot hold the text, UTF-8 with a byte-order mark instead, so no letter turns into "?".
QByteArray Encode(const QStringList& lines, QStringEncoder ansi, QStringDecoder ansiBack);

// The lines in the system's code page, replacing the file whole; false with the system's reason.
bool WriteFile(const QString& fileName, const QStringList& lines, QString& error);

struct Contents {
    // None when the file is no good report.
    std::optional<Values> values;
    // Why not, in words for the user.
    QString error;
};

// UTF-8 with or without a byte-order mark, else the ANSI code page `ansi`; CR LF or LF. The lines'
// names and ranges are those of `settings`: SettingRanges, or the fuzzer's shorter ones.
Contents Read(const QByteArray& bytes, const Ranges& settings, QStringDecoder ansi);

// The file's seven values, or a message naming the file and what is wrong with it. At most a
// little more than a report can be is read, so a huge file costs nothing.
Contents ReadFile(const QString& fileName);

} // namespace SettingsReport
