// What the trends window makes of a session: the frame monitor's rows, the CSV files and the
// recorder, without a heater.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "session/SessionHistory.h"
#include "support/RecordingSamples.h"
#include "trends/ExchangeMonitor.h"
#include "trends/SessionCsv.h"

namespace {

using namespace std::chrono_literals;

Bytes AsBytes(const Frame& frame) { return {frame.begin(), frame.end()}; }

QByteArray ReadAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reply holds only the low byte of the number, which is enough to tell the checked rows apart:
// 5 reads "05", and 10,004 = 39 * 256 + 20 reads "14".
ExchangeRecord Numbered(int number) {
    return {WallClock::time_point(std::chrono::seconds(number)), Command::QueryMode, {}, {std::uint8_t(number)}, {},
            ExchangeOutcome::Accepted};
}

TEST(ExchangeModelTest, TheRowsFollowTheHistoryAndForgottenRowsReadEmpty) {
    SessionHistory history;
    ExchangeModel model(history);
    for (int number = 0; number < 9'999; ++number) history.Exchanged(Numbered(number));
    model.Sync();
    ASSERT_EQ(model.rowCount(), 9'999);
    // Six more make 10,005 records, so numbers 0 to 4 are forgotten and 5 is the oldest; the model
    // still counts its 9,999 rows until Sync.
    for (int number = 9'999; number < 10'005; ++number) history.Exchanged(Numbered(number));
    // Before the model hears of it, the forgotten rows read as empty, never as another record.
    EXPECT_FALSE(model.data(model.index(0, ExchangeModel::Reply), Qt::DisplayRole).isValid());
    // Five rows leave and six come: 9,999 - 5 + 6 = 10,000, with number 5 now in row 0.
    model.Sync();
    EXPECT_EQ(model.rowCount(), 10'000);
    EXPECT_EQ(model.data(model.index(0, ExchangeModel::Reply), Qt::DisplayRole).toString(), "05");
    EXPECT_EQ(model.data(model.index(9'999, ExchangeModel::Reply), Qt::DisplayRole).toString(), "14")
        << "the low byte of 10,004 (0x2714)";
}

TEST(SessionCsvTest, ExportsAreWholeWithHeaderOrLeaveTheOldFile) {
    QTemporaryDir dir;
    SessionHistory history;
    // The value 150 is 0x96, sent low digit first with each digit in the upper half of its byte:
    // 60 90. The round trip of 2.54 ms is to come out rounded, as 2.5.
    history.Exchanged({WallClock::now(), Command::ReadVoltage, AsBytes(BuildRequest(Command::ReadVoltage, 0)),
                       AsBytes(BuildReply(CodeOf(Command::ReadVoltage), 150)), 2.54, ExchangeOutcome::Accepted});
    // Bytes that belong to no exchange: command, request and round trip stay empty cells. 0x2C is
    // a comma, which cannot split the row once it is written as hex digits.
    history.Exchanged({WallClock::now(), {}, {}, {0x41, 0x2C, 0x0D}, {}, ExchangeOutcome::Rejected});
    history.Read(ReadingAt(WallClock::now()));

    QString error;
    const QString exchanges = dir.filePath("обмен.csv");
    ASSERT_TRUE(SessionCsv::WriteExchanges(history, exchanges, error)) << error.toStdString();
    const QList<QByteArray> lines = ReadAll(exchanges).split('\n');
    ASSERT_EQ(lines.size(), 4) << "header, two rows, and the end of the last line";
    EXPECT_TRUE(lines[0].startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the UTF-8 byte order mark, which would otherwise stick to the first
    // column's name.
    EXPECT_EQ(QString::fromUtf8(lines[0].mid(3)).trimmed().split(','), SessionCsv::ExchangesHeader());
    EXPECT_TRUE(lines[1].endsWith("FA 3B 0F 0F 53 0D,FC 3B 60 90 27 0D,2.5,прието\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",,,41 2C 0D,,отхвърлени байтове\r")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());

    const QString readings = dir.filePath("показания.csv");
    ASSERT_TRUE(SessionCsv::WriteReadings(history, readings, error));
    // The header and the one reading; the two exchanges have no rows here.
    EXPECT_EQ(ReadAll(readings).count('\n'), 2);

    // The name fits, the temporary file's name beside it does not: the write fails whole.
    const QString longName = dir.filePath(QString(250, 'r') + ".csv");
    // The name is 250 + 4 = 254 characters, one below the usual limit of 255, so a temporary name
    // even a little longer is refused.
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

// The line a crash tore used to swallow the first row of the next run, two damaged lines for one.
TEST(SessionCsvTest, ARunAppendedAfterATornLineStartsOnALineOfItsOwn) {
    QTemporaryDir dir;
    const QString name = dir.filePath("run.csv");
    QFile torn(name);
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
    torn.write(RecordingCsv::FileStart(RecordingCsv::Header()) + "2026-12-16T22:00:00.120+02:00,0,,12.");
    torn.close();
    {
        SessionCsv::Recorder recorder;
        QString error;
        ASSERT_TRUE(recorder.Open(name, error)) << error.toStdString();
        recorder.Read(ReadingAt(WallClock::now(), Command::QueryMode, 2));
    }
    const QByteArray bytes = ReadAll(name);
    const Recording recording = ReadRecording(std::string_view(bytes.data(), bytes.size()));
    // The torn line is the one bad line; had the new row been joined to it, no row would be left
    // to read.
    EXPECT_EQ(recording.badLines, 1u);
    ASSERT_EQ(recording.rows.size(), 1u);
    EXPECT_EQ(recording.rows[0].mode, 2);
}

TEST(SessionCsvTest, TheRecorderAppendsOneLineAReadingWithTheHeaderOnce) {
    QTemporaryDir dir;
    const QString name = dir.filePath("run.csv");
    // The second pass opens the file the first one left: 1 + 2 = 3 line ends after the first, 1 +
    // 4 = 5 after the second.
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
    SessionCsv::Recorder nowhere;
    QString error;
    EXPECT_FALSE(nowhere.Open(dir.filePath("no/such/dir/run.csv"), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
