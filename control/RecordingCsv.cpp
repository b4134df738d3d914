/*
 * Writes readings and markers as lines of CSV and reads such files back. On the way out
 * ReadingRows builds the fields of a row, and Line quotes and joins them; it remembers the last
 * raw value of each quantity, so one object must see a run's readings in order. On the way in
 * ReadRecording cuts the bytes into lines, Fields undoes the quoting, and the small parsers check
 * each value. A line that fails is counted and skipped, and the rest is still read.
 */
#include "control/RecordingCsv.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/Readouts.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// QString::number ignores the user's locale: 915 becomes "9.15" everywhere, so the decimal sign
// never clashes with the comma between fields.
QString Decimal(int hundredths) {
    return QString::number(hundredths / 100.0, 'f', 2);
}

} // namespace

namespace RecordingCsv {

QStringList Header() {
    QStringList titles;
    for (const std::string_view title : Titles) titles << QString::fromUtf8(title.data(), qsizetype(title.size()));
    return titles;
}

// Quotes only a field that needs it, with inner quotes doubled: a"b becomes "a""b". Blanks at
// either end count too, since some readers trim them when bare.
QString Field(const QString& text) {
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quoted) return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray Line(const QStringList& fields) {
    QStringList escaped;
    for (const QString& field : fields) escaped << Field(field);
    return escaped.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray FileStart(const QStringList& header) {
    return QByteArray(ByteOrderMark.data(), qsizetype(ByteOrderMark.size())) + Line(header);
}

// Local time with its offset from UTC. A plain local QDateTime prints no offset, and ParseIsoTime
// refuses a time without one, hence the conversion before toString.
QString IsoTime(WallClock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString Hex(std::span<const std::uint8_t> bytes) {
    QStringList parts;
    for (std::uint8_t byte : bytes) parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// A reading brings one quantity, but the row repeats the last known value of the others. The new
// value is stored first, so that the row already shows it; a quantity not read yet leaves its
// field empty. Raw voltage 100 gives 840 + 75 hundredths, written as "9.15".
QStringList ReadingRows::Row(const Reading& reading) {
    switch (reading.quantity) {
    case Command::QueryMode: mode_ = reading.raw; break;
    case Command::ReadVoltage: voltage_ = reading.raw; break;
    default: temperature_ = reading.raw; break;
    }
    QStringList row(ColumnCount);
    row[TimeColumn] = IsoTime(reading.at);
    if (mode_) {
        row[ModeColumn] = QString::number(*mode_);
        row[ModeTextColumn] = Readouts::ModeName(*mode_);
    }
    if (voltage_) row[VoltsColumn] = Decimal(Readouts::VoltageHundredths(*voltage_));
    if (temperature_) row[CelsiusColumn] = QString::number(Readouts::TemperatureCelsius(*temperature_));
    row[BytesColumn] = Hex(reading.reply);
    return row;
}

// Only the time and the marker are filled in. The remembered values stay out, so ReadRecording
// takes the line for a marker and not for a reading as well.
QStringList ReadingRows::Row(const Marker& marker) {
    QStringList row(ColumnCount);
    row[TimeColumn] = IsoTime(marker.at);
    row[MarkerColumn] = QString::fromStdString(MarkerText(marker));
    return row;
}

} // namespace RecordingCsv

namespace {

using namespace std::chrono;

constexpr int FirstYear = 1970;
constexpr int LastYear = 2200;

// The fields of one line, quotes undone; none when a quote is left open or stray.
std::optional<std::vector<std::string>> Fields(std::string_view line) {
    // Starts with one field and adds one per comma, so "a," gives two fields, the second empty.
    std::vector<std::string> fields(1);
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '"' && fields.back().empty()) {
            ++at;
            while (true) {
                if (at >= line.size()) return std::nullopt;
                if (line[at] == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // closes it.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        fields.back() += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                fields.back() += line[at++];
            }
            if (at < line.size() && line[at] != ',') return std::nullopt;
        } else if (line[at] == '"') {
            return std::nullopt;
        }
        // A closing quote may have been the last character, so the end is checked again before
        // line[at] is read.
        if (at >= line.size()) break;
        if (line[at] == ',') fields.emplace_back();
        else fields.back() += line[at];
        ++at;
    }
    return fields;
}

// The number must take up the whole text: "12x" fails, and so does a leading blank or plus sign,
// which from_chars does not accept.
template <class Number> bool ParseWhole(std::string_view text, Number& into) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, into);
    return error == std::errc() && stop == end;
}

// Reads exactly `count` decimal digits, no sign or blank. On failure `into` may hold a part of the
// number.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& into) {
    if (from + count > text.size()) return false;
    into = 0;
    for (std::size_t index = from; index < from + count; ++index) {
        const char digit = text[index];
        if (digit < '0' || digit > '9') return false;
        into = into * 10 + (digit - '0');
    }
    return true;
}

// An empty field is a value not known yet; anything else must be a finite number.
bool OptionalNumber(const std::string& text, std::optional<double>& into) {
    if (text.empty()) return true;
    double value = 0;
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (!ParseWhole(std::string_view(text), value) || !std::isfinite(value)) return false;
    into = value;
    return true;
}

bool OptionalMode(const std::string& text, std::optional<std::uint8_t>& into) {
    if (text.empty()) return true;
    int value = 0;
    // Checked as an int before it is narrowed; otherwise 256 would wrap round to mode 0.
    if (!ParseWhole(std::string_view(text), value) || value < 0 || value > 255) return false;
    into = std::uint8_t(value);
    return true;
}

} // namespace

// Takes a date, a time, an optional fraction and a required offset, with nothing after them:
// 2024-03-05T14:07:09.250+02:00 is 12:07:09.250 UTC.
std::optional<WallClock::time_point> ParseIsoTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length is checked before the separators are read by index; the order of the conditions
    // matters.
    if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
        return std::nullopt;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // The system clock counts nanoseconds, which reach only some 292 years either side of 1970.
    if (!date.ok() || year < FirstYear || year > LastYear || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    milliseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t first = at;
        // The scale runs 100, 10, 1, then 0: ".25" gives 200 + 50 ms, and digits after the third
        // are accepted but add nothing.
        int scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += milliseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        if (at == first || at - first > 9) return std::nullopt;
    }
    minutes offset{0};
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offsetHours = 0, offsetMinutes = 0;
        // The two hour digits may end the text, so the colon's place is checked before it is read.
        if (!Digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = hours(offsetHours) + minutes(offsetMinutes);
        // The sign covers hours and minutes together: -03:30 is -210 minutes.
        if (text[at] == '-') offset = -offset;
        at += 6;
    } else {
        // A time without its offset could be any of a day's worth of moments.
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    const auto local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + fraction;
    // Local time runs ahead of UTC by the offset, so the offset is subtracted.
    return time_point_cast<WallClock::duration>(local - offset);
}

Recording ReadRecording(std::string_view bytes) {
    using namespace RecordingCsv;
    Recording recording;
    // Every bad line is counted, but only the first MostBadLinesNamed keep their number.
    const auto bad = [&recording](std::size_t lineNumber) {
        ++recording.badLines;
        if (recording.firstBadLines.size() < Recording::MostBadLinesNamed)
            recording.firstBadLines.push_back(lineNumber);
    };
    // One row a line at most: sized once, the rows are not copied as they grow.
    recording.rows.reserve(std::size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    std::size_t lineNumber = 0;
    while (!bytes.empty()) {
        // Counted from 1 before any line is skipped, so blank lines and headers count and the
        // numbers match a text editor's.
        ++lineNumber;
        // Without a final line feed find gives npos; the two min calls then take the rest as the
        // last line and keep remove_prefix within bounds.
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Files joined one after the other bring their marks and headers along.
        if (line.starts_with(ByteOrderMark)) line.remove_prefix(ByteOrderMark.size());
        if (line.empty()) continue;
        const auto fields = Fields(line);
        if (!fields) {
            bad(lineNumber);
            continue;
        }
        // A header is known by its first title alone, wherever in the file it stands.
        if ((*fields)[TimeColumn] == Titles[TimeColumn]) continue;
        // Without the column of markers, which files written before it lack, or with it.
        if (fields->size() != MarkerColumn && fields->size() != ColumnCount) {
            bad(lineNumber);
            continue;
        }
        const auto at = ParseIsoTime((*fields)[TimeColumn]);
        RecordedRow row{at.value_or(WallClock::time_point{}), {}, {}, {}};
        if (!at || !OptionalMode((*fields)[ModeColumn], row.mode) || !OptionalNumber((*fields)[VoltsColumn], row.volts) ||
            !OptionalNumber((*fields)[CelsiusColumn], row.celsius)) {
            bad(lineNumber);
            continue;
        }
        // The size is tested first because a line of the shorter form has no marker field to read.
        const bool marked = fields->size() == ColumnCount && !(*fields)[MarkerColumn].empty();
        const bool valued = row.mode || row.volts || row.celsius;
        if (!marked && !valued) {
            bad(lineNumber);
            continue;
        }
        // A line with both values and a marker goes into both lists; one with neither was refused
        // above.
        if (valued) recording.rows.push_back(row);
        if (marked) recording.markers.push_back(MarkerNamed(*at, std::move((*fields)[MarkerColumn])));
    }
    // The clock may have been set back during a run. Sorting takes a buffer as large as the rows,
    // which a file in order does without.
    const auto earlier = [](const auto& a, const auto& b) { return a.at < b.at; };
    if (!std::is_sorted(recording.rows.begin(), recording.rows.end(), earlier))
        std::stable_sort(recording.rows.begin(), recording.rows.end(), earlier);
    // A stable sort keeps markers of the same moment in file order.
    std::stable_sort(recording.markers.begin(), recording.markers.end(), earlier);
    return recording;
}
