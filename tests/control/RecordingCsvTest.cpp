// The recording's CSV without a window: the writer's rows, the reader on whole and damaged files,
// and what the writer writes read back as it was.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include "common/Readouts.h"
#include "control/RecordingCsv.h"
#include "support/RecordingSamples.h"

namespace {

using namespace std::chrono_literals;

// A comma, a quote, a line break, a carriage return or a leading space forces quotes, and inner
// quotes are doubled. Inner spaces and Cyrillic letters do not, and an empty text stays empty.
TEST(RecordingWriterTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::pair<QString, QString> cases[] = {
        {"0x32 QueryMode", "0x32 QueryMode"},
        {"ГОРЕНЕ 1", "ГОРЕНЕ 1"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(RecordingCsv::Field(text), field) << text.toStdString();
    // The empty last field still leaves its comma before the CR LF, so the number of columns stays
    // constant.
    EXPECT_EQ(RecordingCsv::Line({"a", "b,c", ""}), QByteArray("a,\"b,c\",\r\n"));
}

// ReadingRows remembers the last value of each kind, so one object must see the readings in order.
TEST(RecordingWriterTest, AReadingRowCarriesTheLatestOfEachValue) {
    RecordingCsv::ReadingRows rows;
    const auto at = WallClock::now();
    const QStringList first = rows.Row(ReadingAt(at, Command::ReadVoltage, 150));
    // The first column is the time and is skipped, since it changes with each run.
    EXPECT_EQ(first.mid(1), (QStringList{"", "", "13.35", "", "FC 3B 60 90 27 0D", ""}));
    // Marker rows come from a static overload: they carry no values and cannot disturb the
    // remembered ones.
    EXPECT_EQ(RecordingCsv::ReadingRows::Row(Marker{at, MarkerKind::ConnectionLost}).mid(1),
              (QStringList{"", "", "", "", "", "няма връзка"}));
    rows.Row(ReadingAt(at, Command::QueryMode, 1));
    const QStringList third = rows.Row(ReadingAt(at, Command::ReadTemperature, 100));
    // Only the temperature was read this time; mode 1 and 13.35 V are carried over from the
    // earlier calls.
    EXPECT_EQ(third.mid(1, 4), (QStringList{"1", "ЗАПАЛВАНЕ", "13.35", QString::number(Readouts::TemperatureCelsius(100))}));
    EXPECT_TRUE(QDateTime::fromString(third[0], Qt::ISODateWithMs).isValid()) << third[0].toStdString();
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::size_t rows;
    std::size_t markers;
    std::size_t badLines;
    std::vector<std::size_t> firstBadLines;
};

std::string Repeated(const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += line;
    return lines;
}

TEST(RecordingReaderTest, KeepsTheGoodRowsAndCountsAndNamesTheBadLines) {
    // Builds one line of binary bytes. Multiplying by 37, an odd number, scatters the values 0 to
    // 255 without repeats, and a result equal to the line feed becomes 0. The garbage therefore
    // stays a single line and must cost exactly one bad line, with the row after it still read.
    std::string garbage;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\n') garbage += char((byte * 37) % 256 == '\n' ? 0 : (byte * 37) % 256);
    const ReaderCase cases[] = {
        {"whole, with a marker", Header + Idle + Started + Igniting, 2, 1, 0, {}},
        {"written before markers were kept", OldHeader + Idle.substr(0, Idle.size() - 3) + "\r\n", 1, 0, 0, {}},
        {"cut by a crash", Header + Idle + Igniting.substr(0, 20), 1, 0, 1, {3}},
        {"bad month, bad day, no offset",
         Header + "2026-13-16T22:00:00+02:00,0,,12.41,,,\r\n" + "2026-02-30T22:00:00+02:00,0,,12.41,,,\r\n" +
             "2026-12-16T22:00:00,0,,12.41,,,\r\n" + Idle,
         1, 0, 3, {2, 3, 4}},
        {"bad numbers", Header + "2026-12-16T22:00:00Z,300,,,,,\r\n" + "2026-12-16T22:00:00Z,0,,nan,,,\r\n" +
                            "2026-12-16T22:00:00Z,0,,12.4V,,,\r\n" + Idle,
         1, 0, 3, {2, 3, 4}},
        {"a decimal comma makes a column too many", Header + "2026-12-16T22:00:00Z,0,,12,41,21,,\r\n" + Idle, 1, 0, 1, {2}},
        {"a column too few, and no value at all", Header + "2026-12-16T22:00:00Z,0,,12.41,21\r\n" + "2026-12-16T22:00:00Z,,,,,,\r\n", 0, 0, 2, {2, 3}},
        {"binary garbage among rows", Header + Idle + garbage + "\n" + Igniting, 2, 0, 1, {3}},
        {"empty", "", 0, 0, 0, {}},
        {"not a recording", "name,age\nBob,3\n\"open quote,\n", 0, 0, 3, {1, 2, 3}},
        {"many bad lines, the first five named", Header + Repeated("x\r\n", 9) + Idle, 1, 0, 9, {2, 3, 4, 5, 6}},
        {"two recordings one after the other", Header + Idle + Header + Igniting, 2, 0, 0, {}},
    };
    for (const ReaderCase& test : cases) {
        const Recording recording = ReadRecording(test.bytes);
        EXPECT_EQ(recording.rows.size(), test.rows) << test.name;
        EXPECT_EQ(recording.markers.size(), test.markers) << test.name;
        EXPECT_EQ(recording.badLines, test.badLines) << test.name;
        EXPECT_EQ(recording.firstBadLines, test.firstBadLines) << test.name;
    }
}

TEST(RecordingReaderTest, ReadsTimesWithTheirOffsetValuesAndMarkersAndPutsThemInTimeOrder) {
    // The offset is subtracted, so 22:00 at +02:00 is 20:00 UTC, and ".120" and ".12" are the same
    // fraction.
    EXPECT_EQ(ParseIsoTime("2026-12-16T22:00:00.120+02:00"), ParseIsoTime("2026-12-16T20:00:00.12Z"));
    // A negative offset puts the instant later: 1.5 seconds past the epoch's midnight at -00:30 is
    // 30 minutes and 1.5 seconds after it in UTC.
    EXPECT_EQ(ParseIsoTime("1970-01-01T00:00:01.5-00:30"), WallClock::time_point(1500ms + 30min));
    // Each text breaks the format in one way, such as a one-digit offset hour, a space for the T,
    // hour 24, a point without digits or trailing text.
    for (const char* bad : {"2026-12-16T22:00:00+2:00", "2026-12-16 22:00:00Z", "2026-12-16T24:00:00Z",
                            "2026-12-16T22:00:00.Z", "2026-12-16T22:00:00Zx", "5738-12-16T22:00:00Z", ""})
        EXPECT_FALSE(ParseIsoTime(bad)) << bad;

    // Igniting is written before the earlier Idle, as happens when the computer's clock is set
    // back during a recording.
    const Recording recording = ReadRecording(Header + Igniting + Started + Idle +
                                              "2026-12-16T22:00:04Z,,,,,,\"Помпа, \"\"бърза\"\" вкл.\"\r\n" +
                                              "2026-12-16T22:00:05Z,,,,,,няма връзка\r\n");
    ASSERT_EQ(recording.rows.size(), 2u);
    EXPECT_EQ(recording.rows[0].mode, 0) << "the clock set back: sorted";
    EXPECT_EQ(recording.rows[0].volts, 12.41);
    EXPECT_EQ(recording.rows[0].celsius, 21);
    EXPECT_EQ(recording.rows[1].mode, 1);
    ASSERT_EQ(recording.markers.size(), 3u);
    EXPECT_EQ(recording.markers[0].label, "СТАРТ");
    // The doubled quotes become single again and the comma inside them does not split the field.
    EXPECT_EQ(recording.markers[1].label, "Помпа, \"бърза\" вкл.");
    // The label alone tells the reader that this marker is a lost connection rather than a
    // command.
    EXPECT_EQ(recording.markers[2].kind, MarkerKind::ConnectionLost);
}

TEST(RecordingWriterTest, TheHeaderIsTheOneEveryRecordingBeginsWith) {
    // The reader cases are built on this same Header, so the equality ties them to what the writer
    // really produces.
    EXPECT_EQ(RecordingCsv::FileStart(RecordingCsv::Header()).toStdString(), Header);
}

// A session's readings and markers, written and read back: the values known at each reading, the
// markers with their names, the times to the millisecond.
TEST(RecordingRoundTripTest, WhatTheWriterWritesReadsBackAsItWas) {
    // Whole seconds plus a given number of milliseconds, so that a time cut to seconds on the way
    // would show.
    const auto at = [](int ms) { return WallClock::time_point(1'797'000'000'000ms + std::chrono::milliseconds(ms)); };
    const Reading readings[] = {
        ReadingAt(at(0), Command::QueryMode, 0),
        ReadingAt(at(1'001), Command::ReadVoltage, 150),
        ReadingAt(at(2'002), Command::ReadTemperature, 100),
        ReadingAt(at(3'003), Command::QueryMode, 3),
        ReadingAt(at(4'004), Command::ReadVoltage, 0),
    };
    const double volts = Readouts::VoltageHundredths(150) / 100.0;
    const double celsius = Readouts::TemperatureCelsius(100);
    // Each row holds what was known at that moment. At 2'002 only the temperature arrives, yet
    // mode 0 and the earlier voltage are repeated; before a first reading the value is empty, not
    // zero.
    const RecordedRow rows[] = {
        {at(0), 0, {}, {}},
        {at(1'001), 0, volts, {}},
        {at(2'002), 0, volts, celsius},
        {at(3'003), 3, volts, celsius},
        {at(4'004), 3, Readouts::VoltageHundredths(0) / 100.0, celsius},
    };
    // The connection markers are built without a label, and reading back must give the same kind
    // and the same label as here.
    const Marker markers[] = {
        {at(1'500), MarkerKind::Commanded, "СТАРТ"},
        {at(2'500), MarkerKind::Commanded, "Помпа, \"бърза\" вкл."},
        {at(3'500), MarkerKind::ConnectionLost},
        {at(3'600), MarkerKind::ConnectionBack},
    };

    RecordingCsv::ReadingRows writer;
    QByteArray bytes = RecordingCsv::FileStart(RecordingCsv::Header());
    for (const Reading& reading : readings) bytes += RecordingCsv::Line(writer.Row(reading));
    // The markers follow all the readings in the bytes, although their times fall between them;
    // the reader collects them separately.
    for (const Marker& marker : markers) bytes += RecordingCsv::Line(RecordingCsv::ReadingRows::Row(marker));
    const Recording recording = ReadRecording(std::string_view(bytes.constData(), std::size_t(bytes.size())));

    EXPECT_EQ(recording.badLines, 0u);
    // Fatal on purpose: the loop below indexes both arrays, so their lengths must agree first.
    ASSERT_EQ(recording.rows.size(), std::size(rows));
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE("row " + std::to_string(index));
        EXPECT_EQ(recording.rows[index].at, rows[index].at);
        EXPECT_EQ(recording.rows[index].mode, rows[index].mode);
        // Exact comparison holds because the text "13.35" and 1335 / 100.0 both give the double
        // nearest to 13.35.
        EXPECT_EQ(recording.rows[index].volts, rows[index].volts);
        EXPECT_EQ(recording.rows[index].celsius, rows[index].celsius);
    }
    ASSERT_EQ(recording.markers.size(), std::size(markers));
    for (std::size_t index = 0; index < std::size(markers); ++index) {
        SCOPED_TRACE("marker " + std::to_string(index));
        EXPECT_EQ(recording.markers[index].at, markers[index].at);
        EXPECT_EQ(recording.markers[index].kind, markers[index].kind);
        EXPECT_EQ(recording.markers[index].label, markers[index].label);
    }
}

} // namespace
