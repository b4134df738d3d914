#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <csignal>

#include "HeaterServer.h"
#include "PanelFixture.h"
#include "ScriptedLine.h"
#include "SerialDevice.h"
#include "VisualStyle.h"

#include <QApplication>

namespace {

QString PathOf(const ScriptedLine& line) { return QString::fromStdString(line.SlavePath()); }

class StartupTest : public PanelFixture {};

TEST_F(StartupTest, WithoutAUsablePortTheWindowStaysSwitchedOff) {
    CreateWindows({"/dev/pyrmeld-no-such-port"});
    form->show();
    EXPECT_EQ(dialogsSeen, QStringList{"Form3"});
    EXPECT_EQ(form->LabelPechka->text(), "ПЕЧКА ИЗКЛЮЧЕНА");
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
}

TEST_F(StartupTest, TheSavedPortIsOpenedEvenWhenNotFirstAndMatchedWithoutRegardToCase) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    for (const QString& saved : {PathOf(second), PathOf(second).toUpper()}) {
        SavedSettings().setValue("Port", saved);
        CreateWindows({PathOf(first), PathOf(second)});
        form->show();
        EXPECT_EQ(Form2->ComboBox1->count(), 2);
        EXPECT_EQ(Form2->ComboBox1->currentText(), PathOf(second)) << saved.toStdString();
        EXPECT_TRUE(form->Port.PortOpen());
        EXPECT_FALSE(CanOpenExclusively(second.SlavePath()));
        EXPECT_TRUE(form->Timer1.Enabled());
        EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
        form->close();
    }
}

TEST_F(StartupTest, ASavedPortNoLongerPresentSelectsTheFirst) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    SavedSettings().setValue("Port", "/dev/pyrmeld-gone");
    CreateWindows({PathOf(first), PathOf(second)});
    form->show();
    EXPECT_EQ(Form2->ComboBox1->currentText(), PathOf(first));
    EXPECT_TRUE(dialogsSeen.isEmpty());
}

TEST_F(StartupTest, APortNamedOnTheCommandLineWinsOverTheSavedOne) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    SavedSettings().setValue("Port", PathOf(first));
    CreateWindows({PathOf(first), PathOf(second)}, PathOf(second));
    form->show();
    EXPECT_EQ(Form2->ComboBox1->currentText(), PathOf(second));
}

TEST_F(StartupTest, AnUnreadableSavedPortEndsStartUpWithTheErrorBox) {
    ScriptedLine line(ScriptedLine::Silent());
    SavedSettings().setValue("Port", QStringList{"a", "b"});
    CreateWindows({PathOf(line)});
    form->show();
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_EQ(Form2->ComboBox1->count(), 1);
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), -1);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
    form->close();
    EXPECT_EQ(SavedSettings().value("Port").toString(), "") << "closing stores the empty selection over it";
}

TEST_F(StartupTest, ClosingWithAnEmptyListKeepsTheSavedValue) {
    SavedSettings().setValue("Port", "/dev/ttyUSB7");
    CreateWindows({});
    form->show();
    form->close();
    EXPECT_EQ(SavedSettings().value("Port").toString(), "/dev/ttyUSB7");
}

TEST_F(StartupTest, ClosingDuringATransactionReleasesThePortEndsItAndSavesThePort) {
    ScriptedLine line(ScriptedLine::Silent());
    CreateWindows({PathOf(line)});
    ShowWithoutPolling();
    form->Connected = true;
    QTimer::singleShot(100, [this] { form->close(); });
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_TRUE(CanOpenExclusively(line.SlavePath()));
    EXPECT_EQ(SavedSettings().value("Port").toString(), PathOf(line));
    EXPECT_EQ(line.Requests().size(), 1u);
    // the handler's later exchanges end at once
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 0);
    EXPECT_FALSE(form->Busy);
}

TEST_F(StartupTest, TheRubyGraphiteStyleIsAppliedOrItsAbsenceReported) {
    ApplyVisualStyle(*qApp, ":/no-such-style.qss");
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "the default look stays";
    ApplyVisualStyle(*qApp);
    EXPECT_EQ(dialogsSeen.size(), 1);
    EXPECT_TRUE(qApp->styleSheet().contains("QPushButton"));
}

TEST(ProgramTest, TerminationClosesThePanelAndSavesTheChosenPort) {
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    QTemporaryDir config;
    QProcess panel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    panel.setProcessEnvironment(environment);
    panel.start(PYRMELD_EXECUTABLE, {"--port", QString::fromStdString(heater.SlavePath())});
    ASSERT_TRUE(panel.waitForStarted());
    // connected once the connect sequence has read all the settings
    ASSERT_TRUE(WaitUntil([&] {
        const auto codes = heater.ReceivedCommands();
        return std::count(codes.begin(), codes.end(), CodeOf(Command::GetRunTime)) > 0;
    }, 10000));
    ::kill(pid_t(panel.processId()), SIGTERM);
    ASSERT_TRUE(panel.waitForFinished(5000));
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 0);
    QSettings saved(config.filePath("Pyrmeld/Pyrmeld.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Port").toString(), QString::fromStdString(heater.SlavePath()));
    EXPECT_TRUE(CanOpenExclusively(heater.SlavePath())) << "the port was released";
}

} // namespace
