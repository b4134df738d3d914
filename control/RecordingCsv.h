// The recording's CSV: what --record appends and "Графика" exports as readings, read back for the
// chart. Its columns are stated here once, for the writer and the reader both. Written as a
// spreadsheet opens it: UTF-8 with a byte-order mark (so a spreadsheet on Windows reads the
// Cyrillic right), comma-separated, a header row, CR LF, times in ISO 8601 with the local offset,
// numbers with a decimal point; the frame monitor's export is written the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "session/SessionFeed.h"

namespace RecordingCsv {

// Files written before markers were kept lack the last, MarkerColumn.
enum Column {
    TimeColumn,
    ModeColumn,
    ModeTextColumn,
    VoltsColumn,
    CelsiusColumn,
    BytesColumn,
    MarkerColumn,
    ColumnCount
};

// The header's titles, in UTF-8; the first is the same in every file the panel has written.
inline constexpr std::array<std::string_view, ColumnCount> Titles{
    "време", "режим", "режим текст", "напрежение V", "температура °C", "байтове", "събитие"};

QStringList Header();

QString Field(const QString& text);
QByteArray Line(const QStringList& fields);
// A file's first bytes: the byte-order mark and the header's line.
QByteArray FileStart(const QStringList& header);
QString IsoTime(WallClock::time_point at);
QString Hex(std::span<const std::uint8_t> bytes);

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

} // namespace RecordingCsv

// The reader, in plain C++. Any file may come in: what cannot be a row is skipped and counted,
// never trusted.

// What one line of the file knew at its time; the values it left empty are absent.
struct RecordedRow {
    WallClock::time_point at;
    std::optional<std::uint8_t> mode;
    std::optional<double> volts;
    std::optional<double> celsius;
};

struct Recording {
    // Both in time order, whatever order the lines came in.
    std::vector<RecordedRow> rows;
    std::vector<Marker> markers;
    std::size_t badLines = 0;
    // Numbered from 1, as an editor numbers them; only the first few.
    std::vector<std::size_t> firstBadLines;
    static constexpr std::size_t MostBadLinesNamed = 5;

    bool Empty() const { return rows.empty() && markers.empty(); }
};

Recording ReadRecording(std::string_view bytes);

// The time in a row's first column ("2026-12-17T05:31:00.123+02:00", or "Z" for UTC).
std::optional<WallClock::time_point> ParseIsoTime(std::string_view text);
