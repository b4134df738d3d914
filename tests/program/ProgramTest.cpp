// The program as a user starts it: pictures of the demo and of a reopened recording, the look, a
// termination signal, and --record under an unplugged line and a kill.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <set>

#include "link/PortUnit.h"
#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/RecordingSamples.h"
#include "widgets/VisualStyle.h"

namespace {

// The panel's own environment, with its settings in `configHome` and no display needed.
QProcessEnvironment PanelEnvironment(const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", configHome);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

// Reads the file anew at each call, so it can be polled while the panel writes. Splitting at '\n'
// leaves the '\r' on each piece and an empty last piece after a final line end: "a\r\nb\r\n" gives
// "a\r", "b\r" and "". A file that cannot be opened gives an empty list.
QList<QByteArray> Lines(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

class VisualStyleTest : public PanelFixture {};

TEST_F(VisualStyleTest, TheRubyGraphiteStyleIsAppliedOrItsAbsenceReported) {
    // The missing file comes first: once the real style is applied, the check for an empty style
    // sheet could not hold.
    ApplyVisualStyle(*qApp, ":/no-such-style.qss");
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "the default look stays";
    ApplyVisualStyle(*qApp);
    // The list of dialogs keeps growing, so a count still at one means that the second call showed
    // none.
    EXPECT_EQ(dialogsSeen.size(), 1);
    EXPECT_TRUE(qApp->styleSheet().contains("QPushButton"));
    EXPECT_FALSE(qApp->styleSheet().contains('@')) << "every colour of the palette is filled in";
}

TEST(ProgramTest, AScreenshotOfTheDemoShowsTheWholeWindowOrFailsClearly) {
    QTemporaryDir dir;
    const QProcessEnvironment environment = PanelEnvironment(dir.path());
    const auto run = [&](const QStringList& arguments) {
        // A QProcess can be neither copied nor moved, so it is handed back by pointer for the
        // caller to read its exit code and error output.
        auto panel = std::make_unique<QProcess>();
        panel->setProcessEnvironment(environment);
        panel->start(PYRMELD_EXECUTABLE, arguments);
        EXPECT_TRUE(panel->waitForFinished(20000));
        return panel;
    };
    const QString picture = dir.filePath("fuel.png");
    const auto demo = run({"--demo", "--screenshot", picture, "--page", "2"});
    EXPECT_EQ(demo->exitCode(), 0) << demo->readAllStandardError().toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 814);
    EXPECT_GT(image.height(), 424) << "the menu bar sits above the 814 x 424 client area";
    std::set<QRgb> colours;
    // Looks at every seventh pixel both ways, enough to tell a drawn window from a blank one,
    // which would give a single colour.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 10u);

    // A port that does not exist must end the run with a message and no file, not with a picture
    // of a panel that is not connected.
    const auto missing = run({"--port", "/dev/pyrmeld-no-such-port", "--screenshot", dir.filePath("none.png")});
    EXPECT_EQ(missing->exitCode(), 1);
    EXPECT_TRUE(missing->readAllStandardError().contains("no picture taken"));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}

TEST(ProgramTest, TerminationClosesThePanelAndSavesTheChosenPort) {
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    QTemporaryDir config;
    QProcess panel;
    panel.setProcessEnvironment(PanelEnvironment(config.path()));
    panel.start(PYRMELD_EXECUTABLE, {"--port", QString::fromStdString(heater.SlavePath())});
    ASSERT_TRUE(panel.waitForStarted());
    // connected once the connect sequence has read all the settings
    ASSERT_TRUE(WaitUntil([&] {
        const auto codes = heater.ReceivedCommands();
        return std::count(codes.begin(), codes.end(), CodeOf(Command::GetRunTime)) > 0;
    }, 10000));
    ::kill(pid_t(panel.processId()), SIGTERM);
    ASSERT_TRUE(panel.waitForFinished(5000));
    // Left unhandled, SIGTERM would end the process and Qt would report CrashExit. A normal exit
    // shows that the panel caught the signal and closed by itself.
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 0);
    // Read after the process has ended, when the settings have reached the file.
    QSettings saved(config.filePath("Pyrmeld/Pyrmeld.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Port").toString(), QString::fromStdString(heater.SlavePath()));
    EXPECT_TRUE(CanOpenExclusively(heater.SlavePath())) << "the port was released";
}

TEST(RecordTest, EveryLineIsWholeAfterTheLineIsUnpluggedAndThePanelKilled) {
    // Held by pointer so that the test can destroy it midway, which takes the pseudo-terminal away
    // from the running panel.
    auto heater = std::make_unique<HeaterServer>(std::make_unique<PseudoTerminal>());
    QTemporaryDir dir;
    const QString record = dir.filePath("run.csv");
    QProcess panel;
    panel.setProcessEnvironment(PanelEnvironment(dir.path()));
    panel.start(PYRMELD_EXECUTABLE, {"--port", QString::fromStdString(heater->SlavePath()), "--record", record});
    ASSERT_TRUE(panel.waitForStarted());
    // The piece after the last line end counts too, so six pieces mean five whole lines: the
    // header and four readings.
    ASSERT_TRUE(WaitUntil([&] { return Lines(record).size() >= 6; }, 10000)) << "header and readings";

    heater.reset(); // unplugged
    ASSERT_TRUE(WaitUntil([&] {
        // "няма връзка" means "no connection". The file is read again at each try until a line
        // says so.
        const auto lines = Lines(record);
        return std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.contains("няма връзка"); });
    }, 20000)) << "the loss is recorded";
    QTest::qWait(1500); // and a while of calling the dead line again
    ASSERT_EQ(panel.state(), QProcess::Running) << "the panel outlives its line";
    // Counted before the kill. SIGKILL cannot be caught, so the panel gets no chance to write out
    // what it holds, and an equal count afterwards means that its lines were already in the file.
    const qsizetype recorded = Lines(record).size();
    ::kill(pid_t(panel.processId()), SIGKILL);
    ASSERT_TRUE(panel.waitForFinished());

    const QList<QByteArray> lines = Lines(record);
    EXPECT_EQ(lines.size(), recorded) << "nothing was left to flush at the kill";
    // The UTF-8 byte order mark, which opens the file once, before the header.
    EXPECT_TRUE(lines.first().startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line is whole";
    // Starts after the header and stops before the empty last piece. Six commas make seven
    // columns, so a line cut short or run into the next one shows.
    for (qsizetype index = 1; index + 1 < lines.size(); ++index) {
        EXPECT_TRUE(lines[index].endsWith('\r'));
        EXPECT_EQ(lines[index].count(','), 6) << lines[index].toStdString();
    }
}

// The text in said is a part of the error output to look for, not the whole of it, and is compared
// as UTF-8.
struct OpenCase {
    const char* name;
    std::string bytes;
    int exitCode;
    const char* said;
};

TEST(OpenCommandLineTest, APictureOfTheWholeRecordingOrWhyNot) {
    // In the damaged file the header is row 1 and Idle row 2, stray bytes fill row 3, Started is
    // row 4, "x" is row 5 and row 6 is Igniting cut after 30 bytes. Rows 3, 5 and 6 are skipped
    // and named, and the two good ones are enough for a picture and status 0. With no good row at
    // all the run fails.
    const OpenCase cases[] = {
        {"damaged", Header + Idle + "\x01\x02\xff\r\n" + Started + "x\r\n" + Igniting.substr(0, 30), 0,
         "Пропуснати са 3 повредени реда (редове 3, 5, 6)."},
        {"no good row", "\xEF\xBB\xBF" "name,age\r\n", 1, "няма нито един ред с показания"},
        {"empty", "", 1, "е празен"},
    };
    for (const OpenCase& test : cases) {
        QTemporaryDir dir;
        QFile file(dir.filePath("run.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test.bytes.data(), qint64(test.bytes.size()));
        // Closing writes out the buffered bytes before the panel opens the file.
        file.close();
        QProcess panel;
        // This environment asks for the offscreen platform, which the loop below takes away again.
        QProcessEnvironment environment = PanelEnvironment(dir.path());
        // Without a display at all, as a report script runs it.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
        panel.setProcessEnvironment(environment);
        const QString picture = dir.filePath("run.png");
        panel.start(PYRMELD_EXECUTABLE, {"--open", file.fileName(), "--screenshot", picture});
        ASSERT_TRUE(panel.waitForFinished(20000)) << test.name;
        EXPECT_EQ(panel.exitCode(), test.exitCode) << test.name;
        const QString said = QString::fromUtf8(panel.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(test.said))) << test.name << ": " << said.toStdString();
        // A picture that loads is expected exactly when the exit code is 0, so a failed run may
        // not leave one behind.
        EXPECT_EQ(!QImage(picture).isNull(), test.exitCode == 0) << test.name;
    }
}

} // namespace
