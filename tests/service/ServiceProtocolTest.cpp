// The service protocol as a PDF, read back with poppler's tools as a customer's viewer would show
// it, and `pyrmeld --check` running the whole check with nobody at the panel.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <array>

#include "common/Readouts.h"
#include "config/PyrmeldConfig.h"
#include "link/SettingRanges.h"
#include "panel/SettingRows.h"
#include "service/ServiceWindow.h"
#include "simulator/HeaterServer.h"
#include "support/ServiceFixture.h"
#include "widgets/UpDown.h"

namespace {

// Standard output of a poppler tool, which has to be there.
QString Poppler(const QString& tool, const QStringList& arguments) {
    // The result is returned, so the checks are EXPECT: a fatal ASSERT needs a function returning
    // void. When the tool isn't installed, waitForFinished gives false, the failure names the
    // package, and the caller goes on with an empty string.
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString() << " (Debian's poppler-utils)";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

using ServiceProtocolTest = ServiceFixture;

TEST_F(ServiceProtocolTest, ThePdfHoldsTheVisitInCyrillicWithItsFiguresOnA4) {
    // Runs the first step alone. The other three and the start test stay unjudged, which the
    // overall line expected further down depends on: running or judging more of them here changes
    // that sentence.
    service->Check->Run(0, 4);
    ASSERT_TRUE(WaitUntil([this] { return !service->Check->Active(); }, 20000));
    ProtocolPage& page = *service->ProtocolTab;
    const QStringList fields{"Сервиз „Искър“", "Петър Петров", "Мария Иванова", "Шкода Октавия", "СА 1234 ВХ", "K4TR-00731"};
    // Matched to `fields` by position: the sixth edit is the serial number, whose text
    // "K4TR-00731" is looked for again at the end of the suggested file name.
    const QList<QLineEdit*> edits{page.Workshop, page.Technician, page.Customer, page.Vehicle, page.Registration,
                                  page.SerialNumber};
    for (int field = 0; field < fields.size(); ++field) edits[field]->setText(fields[field]);
    page.Notes->setPlainText("Свещта е сменена.");
    // The box's index is the Verdict's own value, so 1 is Sound. It prints "изправен" for the plug
    // and keeps СВЕЩ out of the list of checks without a verdict.
    service->StepRows[0].verdict->setCurrentIndex(1);
    service->StepRows[0].note->setText("нова свещ");

    const QString pdf = files.filePath("protocol.pdf");
    QString suggested;
    // Stands in for the file dialog: it gets the name the page suggests and returns the one
    // chosen. This and AskOpen below refer to locals of the test, so neither may be called once
    // its body has ended.
    page.SaveDialog = [&](const QString& name) {
        suggested = name;
        return pdf;
    };
    QString offered;
    // Answering false declines to open the saved file; the name is kept to show that the offer was
    // for the very path the dialog returned.
    page.AskOpen = [&](const QString& name) {
        offered = name;
        return false;
    };
    ASSERT_TRUE(page.Save());
    EXPECT_TRUE(suggested.startsWith("протокол-") && suggested.endsWith("-K4TR-00731.pdf")) << suggested.toStdString();
    EXPECT_EQ(offered, pdf);

    // With -layout the tool keeps what stands side by side on the page on one line of text, which
    // the patterns for name, value and unit below rely on.
    const QString text = Poppler("pdftotext", {"-layout", pdf, "-"});
    for (const QString& expected :
         fields + QStringList{"Свещта е сменена.", "СВЕЩ", "ВОДНА ПОМПА", "ГОРИВНА ПОМПА", "ТУРБИНА", "Пускане",
                              "Горивна Помпа Режим Палене", "Горивна Помпа Режим Горене 1", "Горивна Помпа Режим Горене 2",
                              "Турбина Режим Палене", "Турбина Режим Горене 1", "Турбина Режим Горене 2",
                              "Време на Работа", "проведена", "изправен", "нова свещ", "Pyrmeld " PYRMELD_VERSION,
                              QString::fromStdString(heater.SlavePath()), "Техник:", "Клиент:"})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // Beside each setting what the panel shows beside it.
    for (const SettingRow& row : SettingRows) {
        // The unit is taken from the form rather than written out here: a row with its own
        // frequency label uses that one, the run time uses Label14, and the remaining rows use
        // Label15. A changed label on the panel then has to change in the protocol too.
        const QLabel* unit = row.frequencyLabel ? form->*row.frequencyLabel
                             : row.setting == Setting::RunTime ? form->Label14
                                                               : form->Label15;
        // Name and unit are escaped so that a dot or a bracket in them is matched as itself; \s+
        // takes up however many spaces the layout puts between the columns.
        const QRegularExpression line(QRegularExpression::escape(RangeOf(row.setting).name) + "\\s+" +
                                      (form->*row.edit)->text() + "\\s+" + QRegularExpression::escape(unit->text()));
        EXPECT_TRUE(text.contains(line)) << line.pattern().toStdString() << "\n" << text.toStdString();
    }
    // Read without -layout and simplified, because the sentence may wrap on the page: line breaks
    // and runs of spaces become single spaces, and it can be compared whole.
    EXPECT_TRUE(Poppler("pdftotext", {pdf, "-"}).simplified().contains(
        "Обща оценка: не е дадена. Без оценка: ВОДНА ПОМПА, ГОРИВНА ПОМПА, ТУРБИНА, Пускане."));
    const StepFigures& figures = service->Check->Result(0).figures;
    // The figures are there only if the step lasted long enough for readings. This has to stop the
    // test, as the two voltages are dereferenced just below.
    ASSERT_TRUE(figures.voltsBefore && figures.voltsLowest && figures.Dip());
    // Uses the system's locale, so the expected text has the decimal sign the protocol is to be
    // written with on the machine running the test.
    const auto volts = [](int hundredths) { return Readouts::HundredthsText(hundredths, QLocale::system()); };
    EXPECT_TRUE(text.contains(QString("%1 / %2 /").arg(volts(*figures.voltsBefore), volts(*figures.voltsLowest))))
        << text.toStdString();

    EXPECT_TRUE(Poppler("pdfinfo", {pdf}).contains("(A4)"));
    // Every font is in the file, so the Cyrillic shows the same on any viewer.
    const QStringList fonts = Poppler("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) EXPECT_TRUE(font.contains(" yes ")) << font.toStdString();

    // Called for its file, not its output. The tool adds the page number to the name it is given,
    // hence "page-1.png" below; with ten pages or more it would pad the number to "page-01.png".
    Poppler("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, files.filePath("page")});
    const QImage first(files.filePath("page-1.png"));
    ASSERT_FALSE(first.isNull());
    // At 60 dots per inch A4 is about 496 by 702 pixels, a ratio near 1.415 against 1.4143.
    // Rounding by a pixel moves it by about 0.003, well inside the 0.01 allowed.
    EXPECT_NEAR(double(first.height()) / first.width(), 297.0 / 210.0, 0.01);
}

// The cases fix an order of precedence: one faulty check makes the heater faulty even if others
// are unjudged, an unjudged one otherwise withholds the verdict, and "изправен" needs all five. So
// {F, S, S, S, N} is faulty with СВЕЩ named, and Пускане is still listed as without a verdict.
TEST(OverallVerdict, SaysSoundOnlyWhenEveryCheckIsAndNamesTheFaultyAndTheUnjudged) {
    constexpr Verdict S = Verdict::Sound, F = Verdict::Faulty, N = Verdict::None;
    const std::pair<std::array<Verdict, 5>, const char*> cases[] = {
        {{S, S, S, S, S}, "Обща оценка: отоплителят е изправен."},
        {{S, S, F, S, F}, "Обща оценка: отоплителят е неизправен. Неизправни: ГОРИВНА ПОМПА, Пускане."},
        {{F, S, S, S, N}, "Обща оценка: отоплителят е неизправен. Неизправни: СВЕЩ. Без оценка: Пускане."},
        {{S, N, S, S, S}, "Обща оценка: не е дадена. Без оценка: ВОДНА ПОМПА."},
        {{N, N, N, N, N}, "Обща оценка: не е дадена. Без оценка: СВЕЩ, ВОДНА ПОМПА, ГОРИВНА ПОМПА, ТУРБИНА, Пускане."},
    };
    for (const auto& [verdicts, line] : cases) {
        Protocol protocol;
        const QStringList names{"СВЕЩ", "ВОДНА ПОМПА", "ГОРИВНА ПОМПА", "ТУРБИНА"};
        for (int step = 0; step < names.size(); ++step) protocol.steps.push_back({names[step], {}, verdicts[step], {}});
        // The fifth verdict belongs to the start test, which the protocol holds apart from its
        // steps; that is why Пускане comes last in the expected lists.
        protocol.startVerdict = verdicts[4];
        EXPECT_EQ(OverallVerdict(protocol), line);
    }
}

// A spinner stepped while the heater was out of reach used to stand in the protocol for the
// heater's own setting.
TEST_F(ServiceProtocolTest, TheSettingsAreTheValuesLastReadFromTheHeater) {
    heater.SetFaults({.silent = true});
    // The spinners are moved after the panel has noticed the loss. Moved earlier, while still
    // connected, they would not show the case tested here: positions that differ from what was
    // last read.
    ASSERT_TRUE(WaitUntil([this] { return !form->Connected; }, 20000));
    form->UpDown1->SetPosition(200);
    form->UpDown2->SetPosition(5);
    const Protocol protocol = service->CurrentProtocol();
    // Fatal, since the loop below indexes the protocol's lines up to SettingCount.
    ASSERT_EQ(protocol.settings.size(), SettingCount);
    Settings inHeater{};
    heater.WithController([&](HeaterController& controller) { inHeater = controller.Current(); });
    // The protocol's lines are compared in the order of SettingRows, while the heater's values are
    // indexed by setting. A protocol with the right values in another order fails here as well.
    for (std::size_t line = 0; line < SettingCount; ++line)
        EXPECT_EQ(protocol.settings[line].second, inHeater[IndexOf(SettingRows[line].setting)])
            << RangeOf(protocol.settings[line].first).name;
}

// The dialog asks about the name typed; the ".pdf" added after it used to replace a file unasked.
TEST_F(ServiceProtocolTest, ANameTypedWithoutTheExtensionAsksBeforeReplacingTheFileItMeans) {
    ProtocolPage& page = *service->ProtocolTab;
    const QString typed = files.filePath("protocol");
    QFile existing(typed + ".pdf");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("kept") == 4);
    // Closed before saving, so the four bytes are on the disk and not in this object's buffer when
    // the page looks for the file.
    existing.close();
    page.SaveDialog = [&](const QString&) { return typed; };
    page.AskOpen = [](const QString&) { return false; };
    QString asked;
    // The first answer is no: Save must then return false and leave the content as it was. The
    // question has to name the file with the extension added, not the name typed.
    page.ConfirmReplace = [&](const QString& fileName) {
        asked = fileName;
        return false;
    };
    EXPECT_FALSE(page.Save());
    EXPECT_EQ(asked, typed + ".pdf");
    QFile kept(typed + ".pdf");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    page.ConfirmReplace = [](const QString&) { return true; };
    EXPECT_TRUE(page.Save());
    // The old content was four bytes long, so a larger file shows that the agreed replacement was
    // really written.
    EXPECT_GT(QFileInfo(typed + ".pdf").size(), 4);
}

TEST_F(ServiceProtocolTest, AProtocolThatCannotBeWrittenLeavesNoFile) {
    ProtocolPage& page = *service->ProtocolTab;
    const QString pdf = files.filePath("missing-folder/protocol.pdf");
    page.SaveDialog = [&](const QString&) { return pdf; };
    QString error;
    page.ShowError = [&](const QString& message) { error = message; };
    EXPECT_FALSE(page.Save());
    EXPECT_TRUE(error.startsWith("Протоколът не е записан")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // Looks in the folder above as well: a failed save must not leave a file under some other name
    // there either.
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files).isEmpty());
}

// The two streams are kept apart because the tests match the output by its beginning and by line
// number, which a message on standard error would shift.
struct CheckRun {
    int exitCode;
    QString out;
    // What the panel, or a sanitizer at its exit, said of a failure.
    QString errors;
};

// Returns as soon as the start is requested, so a test can act on the heater while the panel runs;
// a panel that fails to start shows up in Finished. The configuration folder is the test's own,
// which keeps the settings of whoever runs the tests out of the result.
void StartPanel(QProcess& panel, const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these the panel has no display to connect to and no platform chosen for it, so the
    // command has to manage without a screen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    environment.insert("XDG_CONFIG_HOME", configHome);
    panel.setProcessEnvironment(environment);
    panel.start(PYRMELD_EXECUTABLE, arguments);
}

CheckRun Finished(QProcess& panel) {
    EXPECT_TRUE(panel.waitForFinished(120000));
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    return {panel.exitCode(), QString::fromUtf8(panel.readAllStandardOutput()),
            QString::fromUtf8(panel.readAllStandardError())};
}

// For runs that need nothing done midway: it blocks until the panel has ended. Steps last one
// second, and `more` goes after the common options.
CheckRun CheckFromTheCommandLine(const std::string& port, const QString& pdf, const QString& configHome,
                                 const QStringList& more = {}) {
    QProcess panel;
    StartPanel(panel, QStringList{"--port", QString::fromStdString(port), "--check", pdf, "--check-time", "1"} + more,
               configHome);
    return Finished(panel);
}

// Returns a copy taken at the moment of the call, so a wait has to call it again on each try.
Actuators SwitchesOf(HeaterServer& heater) {
    Actuators on;
    heater.WithController([&](HeaterController& controller) { on = controller.Switches(); });
    return on;
}

TEST(CheckCommand, RunsTheWholeCheckUnattendedAndSavesItsProtocol) {
    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.speed = 5}};
    const QString pdf = dir.filePath("check.pdf");
    const CheckRun run = CheckFromTheCommandLine(heater.SlavePath(), pdf, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.errors.toStdString();
    // Each step as it ends, the start test's events as they come, then its outcome and the file.
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Eight is the least a whole run prints: four steps, the start test's СТАРТ and СТОП events,
    // its outcome and the protocol's path. It also makes the indexes used below valid.
    ASSERT_GE(lines.size(), 8) << run.out.toStdString();
    // Steps of a second are too short for a reading; a pause may follow each but the last.
    const QStringList names{"СВЕЩ", "ВОДНА ПОМПА", "ГОРИВНА ПОМПА", "ТУРБИНА"};
    // Both optional parts may be missing, but their order is fixed: the pause first, then the dip.
    // "СВЕЩ: проведена; спадът не се вижда за толкова кратко време; напрежението се върна след 2 s
    // пауза; няма видим спад" matches, and a pause of 6 s doesn't.
    for (int step = 0; step < names.size(); ++step)
        EXPECT_TRUE(QRegularExpression("^" + names[step] +
                                       ": проведена; спадът не се вижда за толкова кратко време"
                                       "(; напрежението (се върна след [1-5]|не се върна и след 5) s пауза)?"
                                       "(; (спад \\S+ V|няма видим спад))?$")
                        .match(lines[step])
                        .hasMatch())
            << lines[step].toStdString();
    EXPECT_TRUE(lines[4].startsWith("Пускане: СТАРТ след 0 s")) << lines[4].toStdString();
    // Searched for, not indexed, as the number of events printed between start and stop isn't
    // fixed.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("Пускане: СТОП след");
    })) << run.out.toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Пускане: проведена", "Протокол: " + pdf}));
    const QString text = Poppler("pdftotext", {"-layout", pdf, "-"});
    // Nobody is there to judge the parts, so a check carried out in full still has no verdicts.
    EXPECT_TRUE(text.contains("без оценка"));
    EXPECT_TRUE(text.contains("спряна"));
}

// The fields used to be the window's kept workshop and technician, with no way to give the rest.
TEST(CheckCommand, TheProtocolsFieldsAreTheOnesGivenAndNoneKeptInTheWindow) {
    QTemporaryDir dir;
    {
        // The block ends before the panel starts because the settings reach the file at the latest
        // when this object is destroyed. The path lies under the folder passed on as the panel's
        // configuration home.
        QSettings kept(dir.filePath("Pyrmeld/Pyrmeld.ini"), QSettings::IniFormat);
        kept.setValue("Protocol/Technician", "Иван Запазения");
    }
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.speed = 5}};
    const QString pdf = dir.filePath("check.pdf");
    const CheckRun run = CheckFromTheCommandLine(heater.SlavePath(), pdf, dir.path(),
                                                 {"--workshop", "Автосервиз „Тракия Термо“", "--plate", "СА 1234 ВХ"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.errors.toStdString();
    const QString text = Poppler("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("Автосервиз „Тракия Термо“")) << text.toStdString();
    EXPECT_TRUE(text.contains("СА 1234 ВХ"));
    // The technician is left out of the arguments on purpose: the field must stay without the kept
    // name instead of falling back to it.
    EXPECT_FALSE(text.contains("Иван Запазения"));
}

TEST(CheckCommand, ASilentHeaterFailsTheRunAndTheProtocolSaysWhy) {
    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.faults = {.silent = true}}};
    const QString pdf = dir.filePath("check.pdf");
    const CheckRun run = CheckFromTheCommandLine(heater.SlavePath(), pdf, dir.path());
    // The failed run still writes its protocol, which is read below for the reason; a wrapper has
    // to go by the exit code and not by whether the file exists.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.startsWith("СВЕЩ: прекъсната: няма връзка с печката\n")) << run.out.toStdString();
    EXPECT_TRUE(Poppler("pdftotext", {"-layout", pdf, "-"}).contains("няма връзка с печката"));
}

// The glow plug's off used to be dropped when unanswered, the step called carried out and the
// plug left on after the run.
TEST(CheckCommand, AnUnansweredOffIsNotCarriedOutAndIsDeliveredBeforeTheEnd) {
    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>(), {.speed = 5}};
    // Started by hand, not through CheckFromTheCommandLine, as the fault has to be set while the
    // check is running. The three-second step leaves time for that between the plug's on and its
    // off.
    QProcess panel;
    StartPanel(panel, {"--port", QString::fromStdString(heater.SlavePath()), "--check", dir.filePath("check.pdf"),
                       "--check-time", "3"}, dir.path());
    // The step's own off, not the connect sequence's.
    ASSERT_TRUE(WaitUntil([&] { return SwitchesOf(heater).glowPlug; }, 60000));
    // Limited to one command and three times, so the rest of the link keeps working and the step
    // ends with an unconfirmed off, not with a lost connection.
    heater.SetFaults({.unanswered = CodeOf(Command::GlowPlugOff), .unansweredTimes = 3});
    const CheckRun run = Finished(panel);
    // The off getting through later doesn't mend the result: the step wasn't confirmed in its
    // time, and the run reports 1.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.out.startsWith("СВЕЩ: изключването не е потвърдено; спадът не се вижда за толкова кратко време"))
        << run.out.toStdString();
    // Read after the panel has exited. The simulated heater lives on in the test, so this is the
    // state the run left it in.
    EXPECT_FALSE(SwitchesOf(heater).glowPlug) << "delivered once the heater answered again";
}

TEST(CheckCommand, ARunningHeaterIsRefusedAndNothingIsSwitchedOnOrStarted) {
    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    // Set running directly at the controller, before any panel is connected, so the check meets a
    // heater that somebody else started.
    heater.WithController([](HeaterController& controller) { controller.Receive(BuildRequest(Command::Start, 0)); });
    // Counted after that Start, so whether or not it is on the list, it isn't taken for one the
    // panel sent.
    const auto before = heater.ReceivedCommands().size();
    const CheckRun run = CheckFromTheCommandLine(heater.SlavePath(), dir.filePath("check.pdf"), dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.startsWith("СВЕЩ: печката работи: първо СТОП\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Пускане: печката работи: първо СТОП")) << run.out.toStdString();
    for (const Command command : {Command::GlowPlugOn, Command::WaterPumpOn, Command::FuelPumpOn, Command::TurbineOn,
                                  Command::Start}) {
        // Copied once per command so that begin() and end() belong to the same list; the first
        // `before` entries are skipped.
        const auto all = heater.ReceivedCommands();
        EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(), CodeOf(command)), 0)
            << int(CodeOf(command));
    }
}

// The toolkit's quit on a signal used to end the run with 0, read by a wrapper as a check passed.
TEST(CheckCommand, ASignalEndsTheRunWithOneAfterSwitchingOff) {
    QTemporaryDir dir;
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    QProcess panel;
    StartPanel(panel, {"--port", QString::fromStdString(heater.SlavePath()), "--check", dir.filePath("check.pdf"),
                       "--check-time", "60"}, dir.path());
    // The signal must come in the middle of a step, with something to switch off. Steps of 60
    // seconds make sure the plug's own off isn't due yet.
    ASSERT_TRUE(WaitUntil([&] { return SwitchesOf(heater).glowPlug; }, 60000));
    panel.terminate();
    const CheckRun run = Finished(panel);
    // Finished has also required a normal exit: the panel must handle the signal and leave by
    // itself, not be killed by it.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("pyrmeld: прекъснато със сигнал, преди командата да завърши."))
        << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("check.pdf"))) << "no protocol of a check not carried out";
    EXPECT_EQ(SwitchesOf(heater), Actuators{});
}

TEST(CheckCommand, TogetherWithWriteSettingsIsAUsageError) {
    QTemporaryDir dir;
    QProcess panel;
    StartPanel(panel, {"--demo", "--write-settings", dir.filePath("r.txt"), "--check", dir.filePath("c.pdf")},
               dir.path());
    const CheckRun run = Finished(panel);
    // 2 tells a wrong command line from a check that failed, which ends with 1. The file r.txt is
    // never created, yet the complaint must be about the two options together.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("--write-settings and --check")) << run.errors.toStdString();
}

} // namespace
