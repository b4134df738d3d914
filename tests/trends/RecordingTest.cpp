// Recordings read back: a demo run recorded and exported and reopened as it was, a week reduced to
// the chart's width with its spikes, the reopened window and its cursor.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qcustomplot.h>

#include "common/Readouts.h"
#include "control/RecordingCsv.h"
#include "simulator/InProcessHeater.h"
#include "support/ProgramFixture.h"
#include "support/RecordingSamples.h"
#include "trends/ChartReduction.h"
#include "trends/RecordingWindow.h"
#include "trends/SessionCsv.h"
#include "trends/TrendsChart.h"

namespace {

using namespace std::chrono_literals;


// Cuts to whole milliseconds, so that times are compared without any finer part the live clock may
// carry.
std::int64_t Ms(WallClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

TEST(ChartReductionTest, AWeekAtTheScreensWidthKeepsEverySpike) {
    // A week at one reading every 3 s, flat but for one spike up and one down.
    std::vector<ChartPoint> week;
    // At a reading every 3 s an hour has 1200, which makes 201600 rows for the week.
    const int rows = 7 * 24 * 1200;
    for (int row = 0; row < rows; ++row) week.push_back({row * 3.0, 12.0 + (row % 7) * 0.01});
    // The spikes are single samples, at rows 67200 and 134401, where about 200 rows share a
    // column.
    week[rows / 3].value = 30.0;
    week[2 * rows / 3 + 1].value = 4.0;
    const int columns = 1000;
    const std::vector<ChartPoint> reduced = ReduceToColumns(week, 0, week.back().key, columns);
    EXPECT_LE(reduced.size(), std::size_t(2 * columns));
    const auto [lowest, highest] = std::minmax_element(reduced.begin(), reduced.end(),
                                                       [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
    EXPECT_EQ(highest->value, 30.0);
    EXPECT_EQ(highest->key, week[rows / 3].key);
    EXPECT_EQ(lowest->value, 4.0);
    // The line is drawn from point to point, so the two kept in a column must stay in time order
    // whichever is the higher.
    EXPECT_TRUE(std::is_sorted(reduced.begin(), reduced.end(), [](auto& a, auto& b) { return a.key < b.key; }));

    // A part of it in view: the neighbours outside keep the line running to the edges.
    const std::vector<ChartPoint> part = ReduceToColumns(week, 300, 600, columns);
    // Keys 300 to 600 in steps of 3 are 101 points, and the neighbours at 297 and 603 make 103.
    // Columns of 0.3 s hold one point at most, so none is dropped.
    ASSERT_EQ(part.size(), 103u);
    EXPECT_EQ(part.front().key, 297);
    EXPECT_EQ(part.back().key, 603);

    // The chart of such a week holds no more than its width shows, spike included.
    Recording recording;
    for (const ChartPoint& point : week)
        recording.rows.push_back({WallClock::time_point(std::chrono::seconds(std::int64_t(point.key))), 0, point.value, 20.0});
    TrendsChart chart(recording);
    chart.resize(columns, 500);
    chart.show();
    QCoreApplication::processEvents();
    chart.ShowWholeSession();
    // Two points a pixel column, and two more for neighbours outside the view. The whole widget's
    // width is used, which is no less than the plot area's.
    EXPECT_LE(chart.Voltage()->dataCount(), 2 * chart.findChild<QCustomPlot*>()->width() + 2);
    bool found = false;
    const QCPRange range = chart.Voltage()->getValueRange(found);
    EXPECT_EQ(range.upper, 30.0);
    EXPECT_EQ(range.lower, 4.0);
}

class RecordingRoundTrip : public ProgramFixture {};

// A demo run through a start, recorded and exported, reopened: the same readings and markers.
TEST_F(RecordingRoundTrip, ARecordedAndAnExportedDemoRunReopenAsTheyWere) {
    QTemporaryDir dir;
    InProcessHeater heater({.speed = 20});
    // The function keeps a reference to the heater, so the heater has to outlive whatever may
    // still open the port.
    startOptions.inProcessPort = {"Симулатор", [&heater] { return heater.Open(); }};
    CreateWindows({}, "Симулатор");
    // Locals are destroyed in reverse order, so this goes before the heater does.
    const WindowsGoFirst windowsFirst{*this};
    SessionCsv::Recorder recorder;
    QString error;
    ASSERT_TRUE(recorder.Open(dir.filePath("run.csv"), error));
    // Subscribed before connecting, so the file gets the connection's marker as well; the marker
    // counts are compared below.
    form->Feed.Subscribe(&recorder);
    ASSERT_TRUE(ShowAndConnect());
    for (int tick = 0; tick < 8; ++tick) {
        // Started after three ticks, so there are readings from before and after the start.
        if (tick == 3) form->Button1Click();
        form->Timer1Timer();
        // Runs the event loop, where waiting replies can be handled before the next tick.
        QTest::qWait(20);
    }
    // Ends the recording before the history is compared, and before the recorder itself goes out
    // of scope.
    form->Feed.Unsubscribe(&recorder);
    const SessionHistory& history = Windows().History();
    ASSERT_TRUE(SessionCsv::WriteReadings(history, dir.filePath("export.csv"), error));
    // Makes sure the marker comparison below has something to compare.
    ASSERT_GE(history.Markers().Size(), 2u) << "connected and started";

    // Both ways to a file are held against the same history: written row by row as the readings
    // came, and exported at the end.
    for (const char* name : {"run.csv", "export.csv"}) {
        const auto recording = LoadRecording(dir.filePath(name), error);
        ASSERT_TRUE(recording) << error.toStdString();
        EXPECT_EQ(recording->badLines, 0u) << name;
        ASSERT_EQ(recording->rows.size(), history.Readings().Size()) << name;
        for (std::size_t index = 0; index < recording->rows.size(); ++index) {
            // A reading carries one quantity but a row has all three, so only the column this
            // reading supplied is checked.
            const Reading& reading = history.Readings()[index];
            const RecordedRow& row = recording->rows[index];
            EXPECT_EQ(Ms(row.at), Ms(reading.at)) << name << " row " << index;
            if (reading.quantity == Command::QueryMode) {
                EXPECT_EQ(row.mode, reading.raw);
            } else if (reading.quantity == Command::ReadVoltage) {
                // A whole number of hundredths divided by 100.0 gives the double nearest the
                // two-decimal value, so exact equality can be asked for.
                EXPECT_EQ(row.volts, Readouts::VoltageHundredths(reading.raw) / 100.0);
            } else if (reading.quantity == Command::ReadTemperature) {
                EXPECT_EQ(row.celsius, Readouts::TemperatureCelsius(reading.raw));
            }
        }
        ASSERT_EQ(recording->markers.size(), history.Markers().Size()) << name;
        for (std::size_t index = 0; index < recording->markers.size(); ++index) {
            EXPECT_EQ(Ms(recording->markers[index].at), Ms(history.Markers()[index].at));
            EXPECT_EQ(recording->markers[index].kind, history.Markers()[index].kind);
            EXPECT_EQ(recording->markers[index].label, history.Markers()[index].label);
        }
    }
}

TEST_F(RecordingRoundTrip, OpenedFromTheChartPageInAWindowOfItsOwnWithACursorAndAPicture) {
    QTemporaryDir dir;
    // Opened without text mode, so the line ends stay as given. The file is closed as the function
    // returns, before anything loads it.
    const auto write = [&](const char* name, const std::string& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        return file.fileName();
    };
    const QString good = write("нощ.csv", Header + Idle + Started + "garbage\r\n" + Igniting);
    const QString bad = write("bad.csv", "garbage\r\n");
    CreateWindows({});
    ShowWithoutPolling();
    TrendsWindow& trends = Windows().Trends();
    trends.Present();
    QStringList errors;
    // Errors are collected here, so the test can read them and no dialog waits for a user.
    trends.ShowError = [&errors](const QString& error) { errors << error; };
    QString chosen = bad;
    // Holds a reference, so assigning another path to the variable changes what the next click
    // opens.
    trends.OpenDialog = [&chosen] { return chosen; };

    trends.Chart->OpenButton->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("няма нито един ред")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("ред 1")) << errors[0].toStdString();
    // A file without a single usable row opens no window.
    EXPECT_TRUE(form->findChildren<RecordingWindow*>().isEmpty());

    chosen = good;
    trends.Chart->OpenButton->click();
    const auto opened = form->findChildren<RecordingWindow*>();
    ASSERT_EQ(opened.size(), 1);
    RecordingWindow& window = *opened[0];
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowTitle().startsWith("нощ.csv"));
    EXPECT_EQ(window.Notice->text(), "Пропуснат е 1 повреден ред (ред 4).");
    EXPECT_FALSE(trends.Chart->FollowButton->isEnabled()) << "the live chart goes on following";

    TrendsChart& chart = *window.Chart;
    // The time of the igniting row in seconds since the epoch, the chart's unit for time. The
    // offset is in the text, so it is the same moment in any time zone.
    const double ignited = std::chrono::duration<double>(ParseIsoTime("2026-12-16T22:00:03.000+02:00")->time_since_epoch()).count();
    const QString cursor = chart.CursorText(ignited);
    // The expected text is made with the system's locale, whose decimal sign may be a comma.
    EXPECT_TRUE(cursor.contains(QLocale::system().toString(11.2, 'f', 2) + " V")) << cursor.toStdString();
    EXPECT_TRUE(cursor.contains("25 °C")) << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(Readouts::ModeName(1))) << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(QDateTime::fromSecsSinceEpoch(qint64(ignited)).toString("HH:mm:ss")));
    // An hour to either side is outside the recording, where there is no reading to show.
    EXPECT_EQ(chart.CursorText(ignited - 3600), "");
    EXPECT_EQ(chart.CursorText(ignited + 3600), "");

    QString pictureError;
    EXPECT_TRUE(chart.SavePicture(dir.filePath("chart.png"), pictureError)) << pictureError.toStdString();
    EXPECT_EQ(QImage(dir.filePath("chart.png")).size(), chart.findChild<QCustomPlot*>()->size());
    // The folder does not exist, so saving fails and the button's way of reporting it is tested.
    chart.PictureDialog = [&](const QString&) { return dir.filePath("no/such/folder/chart.png"); };
    QStringList pictureErrors;
    chart.ShowError = [&](const QString& error) { pictureErrors << error; };
    chart.PictureButton->click();
    EXPECT_EQ(pictureErrors.size(), 1);
}

} // namespace
