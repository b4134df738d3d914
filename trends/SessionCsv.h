// The session's readings and exchanges as CSV a spreadsheet opens: UTF-8 with a byte-order mark
// (so a spreadsheet on Windows reads the Cyrillic right), comma-separated, a header row, CR LF,
// times in ISO 8601 with the local offset, numbers with a decimal point.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

#include "session/SessionFeed.h"

class SessionHistory;

namespace SessionCsv {

QString Field(const QString& text);
QByteArray Line(const QStringList& fields);
QString IsoTime(WallClock::time_point at);
QString Hex(std::span<const std::uint8_t> bytes);
// "0x32 QueryMode", as the command column has it.
QString CommandText(std::uint8_t code);

QStringList ReadingsHeader();
QStringList ExchangesHeader();
QStringList ExchangeRow(const ExchangeRecord& record);

// A reading row carries the mode, voltage and temperature known at its time: the one it read
// and the latest of the others. A marker has a row of its own with only its time and its name in
// the last column, so a spreadsheet still reads the file as one table.
class ReadingRows {
public:
    QStringList Row(const Reading& reading);
    static QStringList Row(const Marker& marker);

private:
    std::optional<std::uint8_t> mode_;
    std::optional<std::uint8_t> voltage_;
    std::optional<std::uint8_t> temperature_;
};

// Whole files, replaced at once or not at all; false with the system's reason.
bool WriteReadings(const SessionHistory& history, const QString& fileName, QString& error);
bool WriteExchanges(const SessionHistory& history, const QString& fileName, QString& error);

// --record: every reading appended to the file as it comes, one flushed line each, so a crash
// loses at most the line being written. A new or empty file gets the mark and the header first.
class Recorder : public SessionObserver {
public:
    // False with the system's reason when the file cannot be opened for appending.
    bool Open(const QString& fileName, QString& error);
    void Read(const Reading& reading) override;
    void Marked(const Marker& marker) override;

private:
    void Append(const QStringList& row);

    QFile file_;
    ReadingRows rows_;
    bool failed_ = false;
};

} // namespace SessionCsv
