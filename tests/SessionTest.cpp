// What the trends window keeps of a session and writes out: bounded buffers, the feed's records,
// the CSV files and the recorder, without a heater.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "ExchangeMonitor.h"
#include "Readouts.h"
#include "RingBuffer.h"
#include "SessionCsv.h"
#include "SessionFeed.h"
#include "SessionHistory.h"

namespace {

using namespace std::chrono_literals;

std::vector<int> Contents(const RingBuffer<int>& ring) { return {ring.begin(), ring.end()}; }

// Items are numbered from 0 in push order, so the kept list shows which were dropped: seven pushes
// into capacity 3 leave 4, 5 and 6. Capacity 0 must accept pushes and keep nothing.
TEST(RingBufferTest, KeepsTheNewestUpToItsCapacity) {
    struct Case {
        std::size_t capacity;
        int pushed;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {0, 3, {}}, {1, 3, {2}}, {3, 2, {0, 1}}, {3, 3, {0, 1, 2}}, {3, 7, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", " << c.pushed << " pushed");
        RingBuffer<int> ring(c.capacity);
        for (int item = 0; item < c.pushed; ++item) ring.Push(item);
        EXPECT_EQ(Contents(ring), c.kept);
        EXPECT_LE(ring.Size(), c.capacity);
        // Oldest and Newest are asked only of a ring that holds something.
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.Oldest(), c.kept.front());
            EXPECT_EQ(ring.Newest(), c.kept.back());
        }
    }
}

// The number sets both the time and a one-byte reply, which lets a test recognise a record later.
// The reply keeps only the low byte, so numbers 256 apart look alike.
ExchangeRecord Numbered(int number) {
    return {WallClock::time_point(std::chrono::seconds(number)), Command::QueryMode, {}, {std::uint8_t(number)}, {},
            ExchangeOutcome::Accepted};
}

// The frame is built from the same quantity and raw value, so a reading's bytes and its value
// agree.
Reading ReadingAt(WallClock::time_point at, Command quantity = Command::ReadVoltage, std::uint8_t raw = 150) {
    return {at, quantity, raw, BuildReply(CodeOf(quantity), raw)};
}

// The history and the model are checked separately because the model's rows change only at Sync.
// It stops one short of the limit, syncs, then adds six more to cross it.
TEST(SessionHistoryTest, KeepsTheLastTenThousandExchangesAndTheModelRowsFollow) {
    SessionHistory history;
    ExchangeModel model(history);
    for (int number = 0; number < 9'999; ++number) history.Exchanged(Numbered(number));
    model.Sync();
    ASSERT_EQ(model.rowCount(), 9'999);
    for (int number = 9'999; number < 10'005; ++number) history.Exchanged(Numbered(number));
    EXPECT_EQ(history.Exchanges().Size(), SessionHistory::MaxExchanges);
    // 10,005 records went in and 10,000 fit, so numbers 0 to 4 are gone and number 5 is the
    // oldest.
    EXPECT_EQ(history.Exchanges().Oldest().reply, Bytes{5});
    // The running total also counts forgotten records, unlike Size().
    EXPECT_EQ(history.ExchangesAdded(), 10'005u);
    // Before the model hears of it, the forgotten rows read as empty, never as another record.
    EXPECT_FALSE(model.data(model.index(0, ExchangeModel::Reply), Qt::DisplayRole).isValid());
    model.Sync();
    EXPECT_EQ(model.rowCount(), 10'000);
    EXPECT_EQ(model.data(model.index(0, ExchangeModel::Reply), Qt::DisplayRole).toString(), "05");
    EXPECT_EQ(model.data(model.index(9'999, ExchangeModel::Reply), Qt::DisplayRole).toString(), "14")
        << "the low byte of 10,004 (0x2714)";
}

// Age is measured against the newest reading's time, not the real clock, which lets the test move
// a day ahead at once.
TEST(SessionHistoryTest, ForgetsReadingsAndMarkersOlderThanADayAndCapsTheirCount) {
    SessionHistory history;
    const auto start = WallClock::time_point(std::chrono::hours(1000));
    history.Read(ReadingAt(start));
    history.Marked({start, MarkerKind::Commanded, "СТАРТ"});
    history.Read(ReadingAt(start + 24h));
    EXPECT_EQ(history.Readings().Size(), 2u) << "exactly a day old is still in";
    // One second past the day drops the first reading, leaving those at 24 h and 24 h + 1 s. The
    // marker from the start goes too, although only a reading arrived.
    history.Read(ReadingAt(start + 24h + 1s));
    EXPECT_EQ(history.Readings().Size(), 2u);
    EXPECT_EQ(history.Readings().Oldest().at, start + 24h);
    EXPECT_TRUE(history.Markers().Empty());

    // A clock that stands still (or jumps back) cannot make the buffer grow without bound.
    for (std::size_t count = 0; count < SessionHistory::MaxReadings + 10; ++count) history.Read(ReadingAt(start + 25h));
    EXPECT_EQ(history.Readings().Size(), SessionHistory::MaxReadings);
}

// Records whatever the feed gives.
struct Collected : SessionObserver {
    void Exchanged(const ExchangeRecord& record) override { exchanges.push_back(record); }
    void Read(const Reading& reading) override { readings.push_back(reading); }
    void Marked(const Marker& marker) override { markers.push_back(marker); }
    std::vector<ExchangeRecord> exchanges;
    std::vector<Reading> readings;
    std::vector<Marker> markers;
};

Bytes AsBytes(const Frame& frame) { return {frame.begin(), frame.end()}; }

// Plays attempts through Sent, Hand and Ended and compares the resulting rows in order. The flag
// given to Hand tells whether the chunk was a valid reply; the outcome given to Ended tells
// whether the attempt used it.
TEST(SessionFeedTest, EachChunkEndsUpInExactlyOneRow) {
    SessionFeed feed;
    Collected seen;
    feed.Subscribe(&seen);
    const auto voltage = AsBytes(BuildReply(CodeOf(Command::ReadVoltage), 150));
    const Bytes garbage{0x11, 0x22, 0x0D};

    // Before any request: a row of its own.
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    // Garbage, then the reply: the garbage stands alone, the attempt takes the reply.
    feed.Sent(Command::ReadVoltage, BuildRequest(Command::ReadVoltage, 0));
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    feed.Hand(voltage, true, SessionFeed::SteadyClock::now());
    feed.Ended(ExchangeOutcome::Accepted);
    // A reply the attempt did not take (it timed out first as far as the panel knew).
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    // The chunk is valid, but the attempt ends as timed out, so it becomes an Unused row ahead of
    // the attempt's own empty row.
    feed.Hand(voltage, true, SessionFeed::SteadyClock::now());
    feed.Ended(ExchangeOutcome::TimedOut);
    // Bad bytes, then silence: the attempt shows the bytes.
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    feed.Ended(ExchangeOutcome::TimedOut);
    feed.Sent(Command::Stop, BuildRequest(Command::Stop, 0));
    feed.Ended(ExchangeOutcome::Interrupted);

    struct Row {
        std::optional<Command> command;
        Bytes reply;
        ExchangeOutcome outcome;
    };
    // Seven rows from five steps: the second step and the third give two rows each, since a chunk
    // that doesn't belong to the attempt gets a row without a command.
    const std::vector<Row> expected{
        {{}, garbage, ExchangeOutcome::Rejected},
        {{}, garbage, ExchangeOutcome::Rejected},
        {Command::ReadVoltage, voltage, ExchangeOutcome::Accepted},
        {{}, voltage, ExchangeOutcome::Unused},
        {Command::QueryMode, {}, ExchangeOutcome::TimedOut},
        {Command::QueryMode, garbage, ExchangeOutcome::Rejected},
        {Command::Stop, {}, ExchangeOutcome::Interrupted},
    };
    ASSERT_EQ(seen.exchanges.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const ExchangeRecord& record = seen.exchanges[index];
        EXPECT_EQ(record.command, expected[index].command);
        EXPECT_EQ(record.reply, expected[index].reply);
        EXPECT_EQ(record.outcome, expected[index].outcome);
        // Request bytes are present exactly when the row belongs to an attempt.
        EXPECT_EQ(record.request.empty(), !record.command.has_value());
        // A round trip needs both an attempt and bytes that came back; rejected bytes count, so
        // the QueryMode row with garbage has a time while the silent one has none.
        EXPECT_EQ(record.roundTripMs.has_value(), record.command && !record.reply.empty());
    }
    // The voltage frame was handed in twice, but the second time no attempt accepted it.
    ASSERT_EQ(seen.readings.size(), 1u) << "only the accepted voltage is a reading";
    EXPECT_EQ(seen.readings[0].raw, 150);
    EXPECT_EQ(AsBytes(seen.readings[0].reply), voltage);
}

TEST(SessionFeedTest, ConnectionMarkersOnlyWhenTheDisplayChangesAndNothingWithoutListeners) {
    SessionFeed feed;
    // Shown before anyone listens: it sets the state that later calls are compared with, so
    // repeating true after Subscribe makes no marker.
    feed.ConnectionShown(true);
    Collected seen;
    feed.Subscribe(&seen);
    feed.ConnectionShown(true);
    feed.ConnectionShown(false);
    feed.ConnectionShown(false);
    feed.ConnectionShown(true);
    feed.Commanded("СТАРТ");
    // Of the four calls after subscribing only true to false and false to true are changes; the
    // command adds the third marker.
    ASSERT_EQ(seen.markers.size(), 3u);
    EXPECT_EQ(seen.markers[0].kind, MarkerKind::ConnectionLost);
    EXPECT_EQ(seen.markers[1].kind, MarkerKind::ConnectionBack);
    EXPECT_EQ(seen.markers[2].label, "СТАРТ");
    feed.Unsubscribe(&seen);
    EXPECT_FALSE(feed.Watched());
    // With nobody subscribed, a whole attempt passes without leaving a row.
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    feed.Ended(ExchangeOutcome::TimedOut);
    EXPECT_TRUE(seen.exchanges.empty());
}

// Commas, quotes, line feeds, carriage returns and a leading space force quoting, and quotes
// inside are doubled. Inner spaces, Cyrillic text and an empty field stay bare.
TEST(SessionCsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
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
    for (const auto& [text, field] : cases) EXPECT_EQ(SessionCsv::Field(text), field) << text.toStdString();
    // The empty last field still shows as a trailing comma, so the number of columns is kept; the
    // line ends in CRLF.
    EXPECT_EQ(SessionCsv::Line({"a", "b,c", ""}), QByteArray("a,\"b,c\",\r\n"));
}

TEST(SessionCsvTest, AReadingRowCarriesTheLatestOfEachValue) {
    SessionCsv::ReadingRows rows;
    const auto at = WallClock::now();
    // The row object remembers values between calls, so the order of the calls matters. Column 0
    // is the time, which mid(1) leaves out.
    const QStringList first = rows.Row(ReadingAt(at, Command::ReadVoltage, 150));
    EXPECT_EQ(first.mid(1), (QStringList{"", "", "13.35", "", "FC 3B 60 90 27 0D", ""}));
    // A marker row leaves the value columns empty and fills only the last one.
    EXPECT_EQ(SessionCsv::ReadingRows::Row(Marker{at, MarkerKind::ConnectionLost}).mid(1),
              (QStringList{"", "", "", "", "", "няма връзка"}));
    rows.Row(ReadingAt(at, Command::QueryMode, 1));
    const QStringList third = rows.Row(ReadingAt(at, Command::ReadTemperature, 100));
    // The temperature row still carries mode 1 from the second call and 13.35 from the first.
    EXPECT_EQ(third.mid(1, 4), (QStringList{"1", "ЗАПАЛВАНЕ", "13.35", QString::number(Readouts::TemperatureCelsius(100))}));
    EXPECT_TRUE(QDateTime::fromString(third[0], Qt::ISODateWithMs).isValid()) << third[0].toStdString();
}

// Reads without newline translation, so the CRLF endings stay visible to the checks. A file that
// cannot be opened reads as empty.
QByteArray ReadAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SessionCsvTest, ExportsAreWholeWithHeaderOrLeaveTheOldFile) {
    QTemporaryDir dir;
    SessionHistory history;
    history.Exchanged({WallClock::now(), Command::ReadVoltage, AsBytes(BuildRequest(Command::ReadVoltage, 0)),
                       AsBytes(BuildReply(CodeOf(Command::ReadVoltage), 150)), 2.54, ExchangeOutcome::Accepted});
    history.Exchanged({WallClock::now(), {}, {}, {0x41, 0x2C, 0x0D}, {}, ExchangeOutcome::Rejected});
    history.Read(ReadingAt(WallClock::now()));

    QString error;
    const QString exchanges = dir.filePath("обмен.csv");
    ASSERT_TRUE(SessionCsv::WriteExchanges(history, exchanges, error)) << error.toStdString();
    // Splitting at the line feed leaves the carriage return on each line, and the final line feed
    // yields an empty fourth piece.
    const QList<QByteArray> lines = ReadAll(exchanges).split('\n');
    ASSERT_EQ(lines.size(), 4) << "header, two rows, and the end of the last line";
    EXPECT_TRUE(lines[0].startsWith("\xEF\xBB\xBF"));
    // The byte order mark takes three bytes in UTF-8; trimmed() removes the carriage return.
    EXPECT_EQ(QString::fromUtf8(lines[0].mid(3)).trimmed().split(','), SessionCsv::ExchangesHeader());
    // The round trip of 2.54 ms is written with one decimal, as 2.5.
    EXPECT_TRUE(lines[1].endsWith("FA 3B 0F 0F 53 0D,FC 3B 60 90 27 0D,2.5,прието\r")) << lines[1].toStdString();
    // Bytes outside an attempt leave time-of-exchange details blank: no command, request or round
    // trip. Written as hex, the byte 2C adds no comma to the line.
    EXPECT_TRUE(lines[2].endsWith(",,,41 2C 0D,,отхвърлени байтове\r")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());

    const QString readings = dir.filePath("показания.csv");
    ASSERT_TRUE(SessionCsv::WriteReadings(history, readings, error));
    EXPECT_EQ(ReadAll(readings).count('\n'), 2);

    // The name fits, the temporary file's name beside it does not: the write fails whole.
    const QString longName = dir.filePath(QString(250, 'r') + ".csv");
    // 250 letters and the extension make 254 bytes, just under the 255-byte limit common on Linux
    // filesystems. The existing content shows whether a failed export touched the file.
    QFile old(longName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_FALSE(SessionCsv::WriteExchanges(history, longName, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(longName), "old");
    // The two exports and the old file: the failed write leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(SessionCsvTest, TheRecorderAppendsOneLineAReadingWithTheHeaderOnce) {
    QTemporaryDir dir;
    const QString name = dir.filePath("run.csv");
    // The second run opens the file the first one left and must append to it without a second
    // header.
    for (int run = 0; run < 2; ++run) {
        SessionCsv::Recorder recorder;
        QString error;
        ASSERT_TRUE(recorder.Open(name, error)) << error.toStdString();
        recorder.Read(ReadingAt(WallClock::now()));
        recorder.Read(ReadingAt(WallClock::now(), Command::QueryMode, 2));
        // On disk already, with the recorder still open: nothing waits in a buffer.
        EXPECT_EQ(ReadAll(name).count("\r\n"), 1 + 2 * (run + 1));
    }
    EXPECT_EQ(ReadAll(name).count("време"), 1);
    // Open doesn't create missing folders; it fails and says why.
    SessionCsv::Recorder nowhere;
    QString error;
    EXPECT_FALSE(nowhere.Open(dir.filePath("no/such/dir/run.csv"), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
