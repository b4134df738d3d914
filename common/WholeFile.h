// A file written whole or not at all: a crash, a full disk or a failed write leaves the file that
// was there before, never a broken one. The report and the CSV exports are written so.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with `bytes`; false with the system's reason, in Bulgarian, on failure.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString& error);

// `typed` with `extension` (".png") added when the user typed the name without it.
QString WithExtension(const QString& typed, const QString& extension);
