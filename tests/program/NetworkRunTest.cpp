// The unattended commands against a heater on the network, as a programming station runs them:
// the real program, no display, ser2net in front of the simulated heater's pseudo-terminal.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "config/PyrmeldConfig.h"
#include "link/Frame.h"
#include "link/SettingCodes.h"
#include "link/SettingRanges.h"
#include "simulator/HeaterServer.h"
#include "simulator/Ser2net.h"

namespace {

// RFC 2217 runs over telnet, where 0xFF is a control byte and has to be doubled; raw TCP passes it
// as it is. Running both shows that the doubling happens on the one and not on the other.
constexpr Ser2net::Accepter Accepters[] = {Ser2net::Accepter::RawTcp, Ser2net::Accepter::Rfc2217};

// Values whose set requests carry 0xFF (15, 31, 175...), which telnet must double.
const Settings CarryingFF{175, 15, 31, 6, 3, 10, 95};

struct ProgramRun {
    int exitCode;
    QString out;
    QString err;
};

class NetworkRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, so a machine without ser2net reports a
        // skipped test and not a failed one.
        if (!Ser2net::Available()) GTEST_SKIP() << "ser2net is not installed (scripts/packages.sh installs it)";
    }

    // Waits for the whole run and returns its output as UTF-8 text, since the reports are in
    // Bulgarian. The display variables are removed, so a command that needed a screen would fail.
    ProgramRun Pyrmeld(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        environment.insert("XDG_CONFIG_HOME", dir.path());
        QProcess panel;
        panel.setProcessEnvironment(environment);
        panel.start(PYRMELD_EXECUTABLE, arguments);
        EXPECT_TRUE(panel.waitForFinished(120000));
        EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
        return {panel.exitCode(), QString::fromUtf8(panel.readAllStandardOutput()),
                QString::fromUtf8(panel.readAllStandardError())};
    }

    // Writes a settings file with a heading and one "name = value" line for each entry of
    // SettingRanges, and returns its path. Names and order come from that table, so a new setting
    // is included without a change here. A second call overwrites the file.
    QString Report(const Settings& values) {
        QString text = QStringLiteral("Настройки\r\n");
        for (const SettingRange& range : SettingRanges)
            text += QStringLiteral("%1 = %2\r\n").arg(QString::fromUtf8(range.name)).arg(values[IndexOf(range.setting)]);
        const QString file = dir.filePath("report.txt");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0);
        return file;
    }

    // Copies what the simulated heater has stored while inside WithController, so no reference to
    // the controller is kept. This checks the result without relying on the program's own report.
    Settings HeaterSettings() {
        Settings current{};
        heater.WithController([&](HeaterController& controller) { current = controller.Stored(); });
        return current;
    }

    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.speed = 5}};
};

TEST_F(NetworkRunTest, WriteSettingsDoublesTheFFsOfItsFramesAndAllSevenMatch) {
    std::size_t carrying = 0;
    for (const SettingCommands& codes : SettingCodes) {
        const Frame request = BuildRequest(codes.set, static_cast<std::uint8_t>(CarryingFF[IndexOf(codes.setting)]));
        // Adds one for a frame with at least one 0xFF, however many it holds, so the total counts
        // frames and not bytes.
        carrying += std::ranges::count(request, 0xFF) > 0;
    }
    // Without such frames the runs below would pass even if nothing were doubled.
    ASSERT_GE(carrying, 5u) << "the values no longer make frames that carry 0xFF";
    for (const auto accepter : Accepters) {
        // Lives for one turn of the loop, so the first server is gone before the second takes the
        // same pseudo-terminal.
        Ser2net server(dir.path().toStdString(), heater.SlavePath(), accepter);
        ASSERT_TRUE(server.Serving());
        const ProgramRun run = Pyrmeld({"--port", QString::fromStdString(server.Address()), "--write-settings", Report(CarryingFF)});
        EXPECT_EQ(run.exitCode, 0) << server.Address() << run.out.toStdString() << run.err.toStdString();
        // "съвпада" means "matches"; the report must say it once for each of the seven settings.
        EXPECT_EQ(run.out.count(QStringLiteral(": съвпада")), 7) << run.out.toStdString();
        EXPECT_EQ(HeaterSettings(), CarryingFF) << server.Address();
    }
}

TEST_F(NetworkRunTest, TheCheckRunsWholeOverRfc2217) {
    Ser2net server(dir.path().toStdString(), heater.SlavePath(), Ser2net::Accepter::Rfc2217);
    ASSERT_TRUE(server.Serving());
    const QString pdf = dir.filePath("check.pdf");
    // One second is the shortest --check-time allowed and keeps the full check brief.
    const ProgramRun run = Pyrmeld({"--port", QString::fromStdString(server.Address()), "--check", pdf, "--check-time", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("ТУРБИНА: проведена")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Протокол: " + pdf)) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
}

// Refused before the toolkit starts, in Bulgarian and naming it; nothing is opened.
TEST_F(NetworkRunTest, AMalformedAddressIsRefusedBeforeAnythingIsSent) {
    // The settings file is a good one, so the missing port in the address is the only reason to
    // refuse.
    const ProgramRun run = Pyrmeld({"--port", "tcp://127.0.0.1", "--write-settings", Report(CarryingFF)});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("„tcp://127.0.0.1“")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("липсва портът")) << run.err.toStdString();
    // The heater is up and listening, so an empty list means that not even a first request went
    // out.
    EXPECT_TRUE(heater.ReceivedCommands().empty());
}

} // namespace
