/*
 * Drives the panel from start-up to shutdown: which serial port is chosen and opened, what closing
 * stores, how the style and help pages load, and how the built program behaves as a process. The
 * StartupTest cases build the windows in-process over ScriptedLine terminals, so settings and the
 * port list must be in place before CreateWindows, and the outcome is read after show or close.
 * The ProgramTest cases instead launch the executable with a private configuration folder and
 * judge it by exit code, output and the files it leaves.
 */
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <csignal>

#include "HeaterServer.h"
#include "PanelFixture.h"
#include "PortUnit.h"
#include "PyrmeldConfig.h"
#include "ScriptedLine.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <set>

namespace {

QString PathOf(const ScriptedLine& line) { return QString::fromStdString(line.SlavePath()); }

class StartupTest : public PanelFixture {};

// The only listed port does not exist, so opening it fails: Form3 is the one dialog seen, and
// neither the port nor Timer1 is left on.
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
    // The second pass stores the path in capitals, for example "/DEV/PTS/5" for "/dev/pts/5". The
    // selection must still come out as the listed spelling, because the saved one would not name a
    // device on a case-sensitive file system.
    for (const QString& saved : {PathOf(second), PathOf(second).toUpper()}) {
        SavedSettings().setValue("Port", saved);
        CreateWindows({PathOf(first), PathOf(second)});
        form->show();
        EXPECT_EQ(Form2->ComboBox1->count(), 2);
        EXPECT_EQ(Form2->SelectedPort(), PathOf(second)) << saved.toStdString();
        EXPECT_TRUE(form->Port.PortOpen());
        // Shows that the device itself is held, not merely picked in the list: an exclusive open
        // from outside must fail while the panel has it.
        EXPECT_FALSE(CanOpenExclusively(second.SlavePath()));
        EXPECT_TRUE(form->Timer1.Enabled());
        EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
        // Frees the terminal so that the next pass can open it again. Closing also stores the
        // port, which the next pass overwrites before it builds new windows.
        form->close();
    }
}

TEST_F(StartupTest, ASavedPortNoLongerPresentSelectsTheFirst) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    SavedSettings().setValue("Port", "/dev/pyrmeld-gone");
    CreateWindows({PathOf(first), PathOf(second)});
    form->show();
    EXPECT_EQ(Form2->SelectedPort(), PathOf(first));
    // Falling back to the first port happens silently; a vanished saved port is not treated as an
    // error.
    EXPECT_TRUE(dialogsSeen.isEmpty());
}

TEST_F(StartupTest, APortNamedOnTheCommandLineWinsOverTheSavedOne) {
    ScriptedLine first(ScriptedLine::Silent()), second(ScriptedLine::Silent());
    // The saved port is also first in the list, so neither the saved value nor the fallback could
    // produce the second port; only the command-line argument can.
    SavedSettings().setValue("Port", PathOf(first));
    CreateWindows({PathOf(first), PathOf(second)}, PathOf(second));
    form->show();
    EXPECT_EQ(Form2->SelectedPort(), PathOf(second));
}

TEST_F(StartupTest, AnUnreadableSavedPortEndsStartUpWithTheErrorBox) {
    ScriptedLine line(ScriptedLine::Silent());
    // A list of two strings does not convert to a single string in QVariant, which makes the
    // stored value unreadable as a port name.
    SavedSettings().setValue("Port", QStringList{"a", "b"});
    CreateWindows({PathOf(line)});
    form->show();
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_EQ(Form2->ComboBox1->count(), 1);
    // The list has been filled but no entry is selected: start-up stops between those two steps,
    // before the port is opened or Timer1 started.
    EXPECT_EQ(Form2->ComboBox1->currentIndex(), -1);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
    form->close();
    EXPECT_EQ(SavedSettings().value("Port").toString(), "") << "closing stores the empty selection over it";
}

// Unlike the case above, the list itself is empty here, and then closing leaves the stored port
// alone instead of writing an empty one.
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
    // The silent line never answers, so the connected state is set by hand to let the exchange
    // start.
    form->Connected = true;
    // Fires about 100 ms into the Transact call below, which is still waiting for a reply. It can
    // run only because Transact lets events through while it waits, so the form closes underneath
    // the call.
    QTimer::singleShot(100, [this] { form->close(); });
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_TRUE(CanOpenExclusively(line.SlavePath()));
    EXPECT_EQ(SavedSettings().value("Port").toString(), PathOf(line));
    // One request in all: once the port is closed the exchange gives up and does not send again.
    EXPECT_EQ(line.Requests().size(), 1u);
    // the handler's later exchanges end at once
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 0);
    EXPECT_FALSE(form->Busy);
}

TEST_F(StartupTest, TheRubyGraphiteStyleIsAppliedOrItsAbsenceReported) {
    // The failing call goes first because the style sheet belongs to the application object; after
    // a successful call it would no longer be empty. The second call must add no dialog, so the
    // count stays at 1.
    ApplyVisualStyle(*qApp, ":/no-such-style.qss");
    EXPECT_EQ(dialogsSeen, QStringList{"QMessageBox"});
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "the default look stays";
    ApplyVisualStyle(*qApp);
    EXPECT_EQ(dialogsSeen.size(), 1);
    EXPECT_TRUE(qApp->styleSheet().contains("QPushButton"));
}

// Receives what the panel asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "Open" given as text, so it must stay a slot taking
    // one QUrl; a renamed one would still compile and receive nothing.
    void Open(const QUrl& url) { opened << url; }
};

// The page a build configured, or else the shipped guide of this version, at `section`.
void ExpectPage(const QUrl& opened, const QString& configured, const QString& section) {
    const std::string shown = opened.toString().toStdString();
    if (!configured.isEmpty()) {
        EXPECT_EQ(opened, QUrl(configured)) << shown;
        return;
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with its next check.
    ASSERT_TRUE(opened.isLocalFile()) << shown;
    EXPECT_EQ(opened.fragment(), section) << shown;
    QFile guide(opened.toLocalFile());
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << shown;
    const QString text = QString::fromUtf8(guide.readAll());
    EXPECT_TRUE(text.contains(QString::fromUtf8("версия " PYRMELD_VERSION))) << shown;
    if (!section.isEmpty()) {
        // The fragment alone proves little, since a page opens even when the anchor is absent; the
        // guide must really contain an element with that id.
        EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(section))) << shown;
    }
}

TEST_F(StartupTest, TheMenuOpensTheGuideAndItsSectionOnTheMakers) {
    CreateWindows({});
    UrlCatcher catcher;
    // The shipped guide is a local file while a configured page may be on the web, so both schemes
    // are caught and no browser starts.
    const char* schemes[] = {"file", "https"};
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    form->N2->trigger();
    form->N1->trigger();
    // Handlers are registered for the whole process and the catcher is a local object, so they are
    // removed before the ASSERT below can leave the test early.
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    ASSERT_EQ(catcher.opened.size(), 2);
    ExpectPage(catcher.opened[0], PYRMELD_PRODUCT_URL, QString());
    ExpectPage(catcher.opened[1], PYRMELD_AUTHOR_URL, "avtori");
}

TEST(ProgramTest, AScreenshotOfTheDemoShowsTheWholeWindowOrFailsClearly) {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the child away from the user's own settings; the offscreen platform lets it draw
    // without a display.
    environment.insert("XDG_CONFIG_HOME", dir.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto run = [&](const QStringList& arguments) {
        // A QProcess cannot be copied, so it is returned by pointer; the callers still need its
        // exit code and error output.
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
    // Samples every seventh pixel each way. More than ten distinct colours rules out a blank or
    // single-colour picture without comparing it to a stored one.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 10u);

    const auto missing = run({"--port", "/dev/pyrmeld-no-such-port", "--screenshot", dir.filePath("none.png")});
    EXPECT_EQ(missing->exitCode(), 1);
    EXPECT_TRUE(missing->readAllStandardError().contains("no picture taken"));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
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
    // Separates a handled SIGTERM from the default action, which would kill the process and be
    // reported as CrashExit.
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 0);
    // Reads the file the child wrote below its XDG_CONFIG_HOME; this is done after it has
    // finished, when the settings are on disk.
    QSettings saved(config.filePath("Pyrmeld/Pyrmeld.ini"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Port").toString(), QString::fromStdString(heater.SlavePath()));
    EXPECT_TRUE(CanOpenExclusively(heater.SlavePath())) << "the port was released";
}

} // namespace

#include "StartupTest.moc"
