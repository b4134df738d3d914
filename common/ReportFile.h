// The settings report as a file: its name and its bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace ReportFile {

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

// Lines ending in CR LF in the ANSI code page without a byte-order mark; when that code page
// cannot hold the text, UTF-8 with a byte-order mark instead, so no letter turns into "?".
QByteArray Encode(const QStringList& lines, QStringEncoder ansi, QStringDecoder ansiBack);

} // namespace ReportFile
