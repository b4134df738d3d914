// `pyrmeld --write-settings FILE.txt` as a programming station runs it: no display, the real
// program against a heater on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>

#include "config/PyrmeldConfig.h"
#include "control/SettingsReport.h"
#include "link/PortUnit.h"
#include "link/SettingCodes.h"
#include "simulator/HeaterServer.h"
#include "support/ScriptedLine.h"

namespace {

// Lines end in CR LF here, so the runs also cover reports with that ending. The order of the lines
// is the order in which the program prints its results.
const QByteArray Report = QStringLiteral(
                              "Настройки\r\n"
                              "Горивна Помпа Режим Палене = 150\r\n"
                              "Горивна Помпа Режим Горене 1 = 55\r\n"
                              "Горивна Помпа Режим Горене 2 = 35\r\n"
                              "Турбина Режим Палене = 6\r\n"
                              "Турбина Режим Горене 1 = 3\r\n"
                              "Турбина Режим Горене 2 = 8\r\n"
                              "Време на Работа = 99\r\n")
                              .toUtf8();
// The same seven values in the order of the report's lines, for comparing with the controller's
// settings.
const Settings ReportValues{150, 55, 35, 6, 3, 8, 99};

struct WriteRun {
    // The tests expect 0 when all seven settings match, 2 when the report itself is missing or
    // bad, and 1 when the port, the backup, the heater or a differing value fails the run.
    int exitCode;
    QStringList out; // after the line saying where the heater's own values were kept
    QString err;
    QString backup; // that line
};

const QString BackupSaid = "Досегашните настройки на печката са запазени в ";

// Runs the built program as a separate process and hands back its exit code and output. A test
// sets up a heater or a scripted line, calls WriteSettings with its port, then checks the printed
// lines and what reached the other end. The temporary folder holds the report, the configuration
// and, unless a test says otherwise, the backups.
class WriteSettingsTest : public ::testing::Test {
protected:
    // With no `report`, the file is not there.
    WriteRun WriteSettings(const std::string& port, const std::optional<QByteArray>& report, const QString& dataHome = {}) {
        const QString file = dir.filePath("report.txt");
        if (report) {
            // Leaving this block closes the file, so its bytes are on disk before the program
            // starts.
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(*report) == report->size());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited display or platform choice could hide that the program needs a screen, so
        // all three are taken out.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        // Configuration and data go to the temporary folder, which keeps the run away from the
        // user's own settings and backups.
        environment.insert("XDG_CONFIG_HOME", dir.path());
        environment.insert("XDG_DATA_HOME", dataHome.isEmpty() ? dir.path() : dataHome);
        QProcess panel;
        panel.setProcessEnvironment(environment);
        panel.start(PYRMELD_EXECUTABLE, {"--port", QString::fromStdString(port), "--write-settings", file});
        // The output is read only after the process has ended, so it is complete. The limit is a
        // minute.
        EXPECT_TRUE(panel.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash is caught separately.
        EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
        QStringList lines = QString::fromUtf8(panel.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Taking the backup line off leaves the settings at out[0] to out[6], in report order.
        // When the first line says something else, `backup` stays empty and `out` keeps every
        // line.
        const QString backup = !lines.isEmpty() && lines[0].startsWith(BackupSaid) ? lines.takeFirst() : QString();
        return {panel.exitCode(), lines, QString::fromUtf8(panel.readAllStandardError()), backup};
    }

    QTemporaryDir dir;
};

// A heater of its own mind: it keeps what it is sent, except as `keep` says, and falls silent for
// good once it has been sent `silentAfter`.
ScriptedLine::Script Keeping(std::function<std::uint8_t(std::uint8_t command, std::uint8_t value)> keep,
                             std::optional<Command> silentAfter = std::nullopt) {
    // Held through shared pointers because the returned function captures by copy and may itself
    // be copied: all copies then see the same values and the same silence.
    auto kept = std::make_shared<std::map<std::uint8_t, std::uint8_t>>();
    auto silent = std::make_shared<bool>(false);
    return [=](int, const FrameContent& request) -> std::vector<ScriptedLine::Write> {
        if (*silent) return {};
        // The flag is set after the check above, so the command that triggers the silence still
        // gets its reply and only the ones after it go unanswered.
        if (silentAfter && request.command == CodeOf(*silentAfter)) *silent = true;
        std::uint8_t value = 0;
        for (const SettingCommands& codes : SettingCodes) {
            // A set stores what `keep` returns under the matching get code, and replies with that
            // value rather than the one sent. A later get finds it there.
            if (request.command == CodeOf(codes.set)) value = (*kept)[CodeOf(codes.get)] = keep(request.command, request.value);
            // A get before any set makes a new entry of 0, so this heater reports zeros until it
            // is written to.
            if (request.command == CodeOf(codes.get)) value = (*kept)[request.command];
        }
        return {{std::chrono::milliseconds(0), ScriptedLine::Reply(request.command, value)}};
    };
}

TEST_F(WriteSettingsTest, AllSevenAreWrittenStoredAndConfirmed) {
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    const WriteRun run = WriteSettings(heater.SlavePath(), Report);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Exactly seven lines: an eighth would be the message that the store was not confirmed.
    ASSERT_EQ(run.out.size(), 7) << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out[0], "Горивна Помпа Режим Палене = 150: съвпада");
    EXPECT_EQ(run.out[6], "Време на Работа = 99: съвпада");
    // Both sets are checked, since matching current values alone would not show that they were
    // stored.
    heater.WithController([](HeaterController& controller) {
        EXPECT_EQ(controller.Current(), ReportValues);
        EXPECT_EQ(controller.Stored(), ReportValues);
    });
}

TEST_F(WriteSettingsTest, TheHeatersOwnValuesAreKeptFirstAndTheRunSaysWhere) {
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    const WriteRun run = WriteSettings(heater.SlavePath(), Report);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QDir backups(dir.filePath("Pyrmeld/резервни-копия"));
    const QStringList kept = backups.entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(run.backup, BackupSaid + backups.filePath(kept[0]));
    const auto contents = SettingsReport::ReadFile(backups.filePath(kept[0]));
    ASSERT_TRUE(contents.values) << contents.error.toStdString();
    // The backup is read with the program's own report reader, which also shows that it can be
    // opened again as a report.
    EXPECT_EQ(*contents.values, (SettingsReport::Values{120, 60, 45, 6, 4, 7, 30})) << "the factory values it held";
}

TEST_F(WriteSettingsTest, WithoutTheBackupNothingIsWritten) {
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    // Where the data folder should be lies a file; even root cannot make a folder in it.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data folder is pointed at a plain file, so creating the backup folder below it must
    // fail.
    const WriteRun run = WriteSettings(heater.SlavePath(), Report, blocker.fileName());
    EXPECT_EQ(run.exitCode, 1);
    // The refusal starts differently from `BackupSaid`, so WriteSettings leaves it in `out`
    // instead of moving it to `backup`.
    ASSERT_EQ(run.out.size(), 1) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out[0].startsWith("Досегашните настройки на печката не са запазени: папката "));
    EXPECT_TRUE(run.out[0].endsWith("; нищо не е записано.")) << run.out[0].toStdString();
    const auto all = heater.ReceivedCommands();
    // Only the set codes are counted. The heater may well have been asked for its values before
    // the backup failed.
    for (const SettingCommands& codes : SettingCodes)
        EXPECT_EQ(std::count(all.begin(), all.end(), CodeOf(codes.set)), 0) << int(CodeOf(codes.set));
    heater.WithController([](HeaterController& controller) { EXPECT_EQ(controller.Stored()[IndexOf(Setting::RunTime)], 30); });
}

TEST_F(WriteSettingsTest, AHeaterThatKeepsAnotherValueIsToldApartAndFailsTheRun) {
    // This heater keeps 30 whatever run time it is sent, and takes the other values as they are.
    ScriptedLine heater(Keeping([](std::uint8_t command, std::uint8_t value) {
        return command == CodeOf(Command::SetRunTime) ? std::uint8_t{30} : value;
    }));
    const WriteRun run = WriteSettings(heater.SlavePath(), Report);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.out.size(), 7) << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out[5], "Турбина Режим Горене 2 = 8: съвпада");
    EXPECT_EQ(run.out[6], "Време на Работа = 99: печката запази 30");
}

// A store the heater never answered used to be reported as seven settings that match.
TEST_F(WriteSettingsTest, AnUnansweredStoreFailsTheRunAndSaysTheValuesAreNotStored) {
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    // Only the store goes unanswered, three times over, which is enough for the program to give up
    // on it. The settings themselves are still set and read back.
    heater.SetFaults({.unanswered = CodeOf(Command::SaveSettings), .unansweredTimes = 3});
    const WriteRun run = WriteSettings(heater.SlavePath(), Report);
    EXPECT_EQ(run.exitCode, 1) << run.out.join('\n').toStdString();
    // Seven lines for the settings and one more, out[7], for the store.
    ASSERT_EQ(run.out.size(), 8) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out[7].startsWith("Печката не потвърди запазването")) << run.out[7].toStdString();
}

// The turbine's ignition level is the factory's: a report of another value changes nothing.
TEST_F(WriteSettingsTest, TheFactoryOnlyValueStaysTheHeatersAndADifferentOneFailsTheRun) {
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    QByteArray other = Report;
    other.replace("Турбина Режим Палене = 6", "Турбина Режим Палене = 3");
    const WriteRun run = WriteSettings(heater.SlavePath(), other);
    // The other six values are written, but the one that could not be applied still fails the run.
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.out.size(), 7) << run.out.join('\n').toStdString();
    EXPECT_EQ(run.out[3], "Турбина Режим Палене = 3: фабрична настройка, не се променя (в печката 6)");
    EXPECT_EQ(run.out[4], "Турбина Режим Горене 1 = 3: съвпада");
    heater.WithController([](HeaterController& controller) {
        EXPECT_EQ(controller.Stored()[IndexOf(Setting::TurbineIgnition)], 6);
    });
}

// A port that could not be had used to be waited on for half a minute, then blamed on the heater.
TEST_F(WriteSettingsTest, APortThatCannotBeHadEndsTheRunAtOnceSayingWhy) {
    ScriptedLine held(ScriptedLine::AnswerEverything());
    // Holds the port for the whole loop, so that the second case finds it in use.
    PortUnit otherProgram;
    ASSERT_TRUE(otherProgram.OpenPort(held.SlavePath()));
    const struct {
        std::string port;
        QString why;
    } cases[] = {
        {"/dev/pyrmeld-no-such-port", "няма такова устройство"},
        {held.SlavePath(), "използва се от друга програма"},
    };
    for (const auto& [port, why] : cases) {
        SCOPED_TRACE(port);
        const WriteRun run = WriteSettings(port, Report);
        EXPECT_EQ(run.exitCode, 1);
        // Nothing on standard output: without a port there is no result to give for any setting.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.join('\n').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromStdString(port)) && run.err.contains(why)) << run.err.toStdString();
    }
    EXPECT_TRUE(held.Requests().empty()) << "nothing reached the port another program holds";
}

TEST_F(WriteSettingsTest, ABadFileSendsNothing) {
    ScriptedLine heater(ScriptedLine::AnswerEverything());
    QByteArray damaged = Report;
    damaged.replace("= 55", "= 555");
    const WriteRun run = WriteSettings(heater.SlavePath(), damaged);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Ред 3: 555 за „Горивна Помпа Режим Горене 1“ е извън обхвата от 10 до 100."))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(heater.Requests().empty());
}

// The system's "No such file or directory" used to come through in English.
TEST_F(WriteSettingsTest, AMissingFileIsToldInBulgarian) {
    ScriptedLine heater(ScriptedLine::AnswerEverything());
    // Without a report the helper creates no file, and the folder is new for each test, so the
    // path leads to nothing.
    const WriteRun run = WriteSettings(heater.SlavePath(), std::nullopt);
    EXPECT_EQ(run.exitCode, 2);
    // The whole text is compared, so the system's own wording cannot appear beside the translated
    // one.
    EXPECT_EQ(run.err, "pyrmeld: „report.txt“ не се отваря: няма такъв файл или папка\n");
    EXPECT_TRUE(heater.Requests().empty());
}

TEST_F(WriteSettingsTest, AHeaterLostMidwayLeavesNothingClaimedThatWasNotReadBack) {
    // Setting the pump's second burn level is still answered, then nothing more is. The settings
    // up to it count as written but not read back, and the later ones as unanswered.
    ScriptedLine heater(Keeping([](std::uint8_t, std::uint8_t value) { return value; }, Command::SetFuelBurn2));
    const WriteRun run = WriteSettings(heater.SlavePath(), Report);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.out.size(), 8) << run.out.join('\n').toStdString();
    EXPECT_TRUE(run.out[7].startsWith("Печката не потвърди запазването")) << "nor the store, sent after it fell silent";
    EXPECT_EQ(run.out[1], "Горивна Помпа Режим Горене 1 = 55: записано, не е прочетено обратно");
    EXPECT_EQ(run.out[2], "Горивна Помпа Режим Горене 2 = 35: записано, не е прочетено обратно");
    EXPECT_EQ(run.out[3], "Турбина Режим Палене = 6: печката не отговори");
    EXPECT_EQ(run.out[6], "Време на Работа = 99: печката не отговори");
}

} // namespace
