// A file written whole or not at all: a crash, a full disk or a failed write leaves the file that
// was there before, never a broken one. The report and the CSV exports are written so.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with `bytes`; false with the system's reason on failure.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString& error);
