// The command line, read before the window toolkit starts: it works where there is no display.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>

#include "config/PyrmeldConfig.h"
#include "program/CommandLine.h"
#include "link/NetAddress.h"
#include "support/ProgramFixture.h"

namespace {

// Puts the program's name in front as argv[0], so a test lists just the arguments that follow it.
// The list is taken by value, so the insertion leaves the caller's own vector alone. The strings
// stay owned by the caller and must live until the call returns, which matters where a test passes
// c_str().
CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "pyrmeld");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    // --port comes once in each spelling, so the expected list shows both that the two forms are
    // equal and that a repeated port is added in order instead of replacing the first.
    const CommandLine line =
        Parse({"--port", "/dev/ttyUSB0", "--port=/dev/ttyACM1", "--demo", "--screenshot=a.png", "--page", "3"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM1"}));
    EXPECT_TRUE(line.demo);
    EXPECT_EQ(line.screenshot, "a.png");
    // The value is an optional, so an unread page fails here instead of comparing as some default
    // number.
    EXPECT_EQ(line.page.value, 3);
    EXPECT_TRUE(Parse({"-h"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(CommandLine, TheProtocolsFieldsGoWithTheCheck) {
    // The technician uses the = spelling and the other fields the separate one. Values with
    // spaces, quotation marks and Cyrillic letters must come through whole, since each is a single
    // argument.
    const CommandLine line = Parse({"--demo", "--check", "p.pdf", "--workshop", "Автосервиз „Тракия Термо“",
                                    "--technician=Петър", "--customer", "Мария", "--vehicle", "Шкода", "--plate",
                                    "СА 1234 ВХ", "--serial", "K4TR-1", "--notes", "нова свещ"});
    EXPECT_EQ(line.error, "");
    // The seven fields are compared as one ordered list, so two fields stored in each other's
    // place fail as surely as a missing one.
    EXPECT_EQ((std::vector{line.workshop, line.technician, line.customer, line.vehicle, line.plate, line.serial,
                           line.notes}),
              (std::vector<std::string>{"Автосервиз „Тракия Термо“", "Петър", "Мария", "Шкода", "СА 1234 ВХ", "K4TR-1",
                                        "нова свещ"}));
    // The same plate that was taken above is refused here, because no --check is there to put it
    // in a protocol.
    EXPECT_EQ(Parse({"--demo", "--plate", "СА 1234 ВХ"}).error,
              "the protocol's fields (--workshop .. --notes) go with --check");
}

TEST(CommandLine, NamesWhatItCannotUse) {
    // A flag given a value is reported with its whole text, and a bare device path is not taken
    // for a port. The two missing values stand at the end of the line, where no argument is left
    // to read.
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--demo=yes"}, "unknown option '--demo=yes'"},
        {{"/dev/ttyUSB0"}, "unknown option '/dev/ttyUSB0'"},
        {{"--port"}, "option --port needs a value"},
        {{"--demo", "--screenshot"}, "option --screenshot needs a value"},
    };
    for (const auto& [arguments, error] : cases) {
        const CommandLine line = Parse(arguments);
        EXPECT_EQ(line.error, error);
        // Neither the bare path nor the --port without a value may leave an entry behind.
        EXPECT_TRUE(line.ports.empty());
    }
}

// A network heater's address is read as the window reads it; one that does not read is refused in
// the same words before anything is opened, and the usage does not bury them.
TEST(CommandLine, ANetworkPortMustReadAsAnAddress) {
    // The brackets of the second address keep the colons of ::1 apart from the one before port
    // 2001.
    EXPECT_EQ(Parse({"--port", "tcp://127.0.0.1:2000", "--port=rfc2217://[::1]:2001"}).ports,
              (std::vector<std::string>{"tcp://127.0.0.1:2000", "rfc2217://[::1]:2001"}));
    // One address for each way to fail: no port, a port above 65535, an IPv6 address without
    // brackets, and a scheme other than the two taken above.
    for (const char* address : {"tcp://127.0.0.1", "rfc2217://pechka:70000", "tcp://::1:2000", "ftp://pechka:21"}) {
        const CommandLine line = Parse({"--port", address, "--write-settings", "s.txt"});
        // The expected words come from ReadNetAddress itself, so they can change without this
        // test. Two empty texts would also be equal, which is why the next check looks for the
        // address in the message.
        EXPECT_EQ(line.error, ReadNetAddress(address).refusal) << address;
        EXPECT_NE(line.error.find(address), std::string::npos) << address;
        EXPECT_FALSE(line.errorUsage);
        EXPECT_TRUE(line.ports.empty());
    }
}

// Every option the help lists is one the line reads, taking a value exactly when the help shows one.
TEST(CommandLine, ReadsEveryOptionTheHelpLists) {
    // Counts the characters before the help text, so index 22 is the blank just before it. A line
    // with a blank there is cut to its first 22 characters; one whose names run past that column
    // is kept whole.
    constexpr std::size_t helpColumn = 23;
    std::vector<std::string> listed;
    std::istringstream help(Usage());
    for (std::string line; std::getline(help, line);) {
        // An option's line starts with two blanks and a dash; headings and continued help text do
        // not and are passed over.
        if (!line.starts_with("  -")) continue;
        // The names end where the option's help starts, or with the line.
        if (line.size() > helpColumn && line[helpColumn - 1] == ' ') line.resize(helpColumn - 1);
        // Drops the padding after the names, or the last entry of a line would keep its blanks and
        // match no option. The line holds at least a dash, so the search finds something.
        line.erase(line.find_last_not_of(' ') + 1);
        std::istringstream entries(line);
        // Skipping white space before each read removes both the indent and the blank after a
        // comma: "  -h, --help" gives "-h" and "--help".
        for (std::string entry; std::getline(entries >> std::ws, entry, ',');) listed.push_back(entry);
    }
    // With nothing listed the loop below would pass without checking anything. The first and last
    // entries then show that the help was read from end to end.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), "--port DEVICE");
    EXPECT_EQ(listed.back(), "--version");
    for (const std::string& entry : listed) {
        // "--port DEVICE" gives the name "--port", which differs from the entry, so it takes a
        // value. "--version" has no blank, find returns npos, substr keeps the whole text, and the
        // two are equal.
        const std::string name = entry.substr(0, entry.find(' '));
        const bool takesValue = name != entry;
        // Given alone, an option that takes a value must complain that it is missing, and a flag
        // must not.
        EXPECT_EQ(Parse({name.c_str()}).error.starts_with("option " + name + " needs a value"), takesValue) << entry;
        // After a flag the "v" is itself an unknown option, so an error is allowed here as long as
        // it does not name the option under test.
        EXPECT_FALSE(Parse({name.c_str(), "v"}).error.starts_with("unknown option '" + name)) << entry;
    }
}

// Each number at both ends of its range is taken, and a text beyond them or no number at all is
// refused in the option's words; the page only by the program, once it takes a picture.
TEST(CommandLine, ANumberIsTakenWithinItsRangeOnly) {
    struct Case {
        const char* option;
        // A pointer to member lets one loop read either field of the parsed line, as
        // line.*c.number.
        Number CommandLine::*number;
        int least, most;
        std::string refused;
        // True where the refusal already stands in the line's error. Otherwise the error stays
        // empty and the refusal waits in the Number.
        bool refusedWhileRead;
    };
    const Case cases[] = {
        {"--page", &CommandLine::page, 1, 5, "--page takes 1 to 5", false},
        {"--check-time", &CommandLine::checkSeconds, 1, 120,
         "--check-time takes 1 to 120 seconds, with --check FILE.pdf", true},
    };
    for (const Case& c : cases) {
        const auto parse = [&](const std::string& value) {
            // --check is always given, since --check-time without it is refused in the same words
            // as a number out of range.
            const CommandLine line = Parse({"--demo", "--check", "p.pdf", c.option, value.c_str()});
            return std::pair{line.*c.number, line.error};
        };
        // For --page these are 1 and 5: the value is set, and both the number's refusal and the
        // line's error are empty.
        for (const int taken : {c.least, c.most})
            EXPECT_EQ(parse(std::to_string(taken)), std::pair(Number{taken, ""}, std::string()))
                << c.option << " " << taken;
        // For --check-time these are 0, 121 and "2x". The last starts with a digit, so it shows
        // that the whole text must be a number. Each leaves no value and carries the refusal.
        for (const std::string& refused : {std::to_string(c.least - 1), std::to_string(c.most + 1), std::string("2x")})
            EXPECT_EQ(parse(refused), std::pair(Number{{}, c.refused}, c.refusedWhileRead ? c.refused : ""))
                << c.option << " " << refused;
    }
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F to share a suite name and
// this test needs real windows.
class CommandLinePages : public ProgramFixture {};

// The range the help gives for --page is the window's pages.
TEST_F(CommandLinePages, APictureCanShowEveryPageOfTheWindowAndNoOther) {
    CreateWindows({});
    const int pages = form->PageControl1->count();
    // With five tabs these are "5" and "6". A tab added to the window without widening the range
    // of --page fails the first check, a tab removed fails the second.
    const std::string last = std::to_string(pages), beyond = std::to_string(pages + 1);
    EXPECT_EQ(Parse({"--page", last.c_str()}).page.value, pages);
    EXPECT_EQ(Parse({"--page", beyond.c_str()}).page.value, std::nullopt);
}

// Options that contradict each other are refused even beside --help or --version; what a run
// needs only for a run, so the help still answers.
TEST(CommandLine, SaysTheFirstRuleBrokenAndWhetherTheUsageFollows) {
    struct Case {
        std::vector<const char*> arguments;
        std::string error;
        bool usage;
    };
    // The rows with a run that lacks something come in pairs, with and without --help or
    // --version, to show the error vanish. Where two rules are broken, as with no port and a
    // --check-time of 0, one message is expected. The usage flag is true even where there is no
    // error, so it means something only beside one.
    const Case cases[] = {
        {{"--open", "r.csv", "--record", "s.csv", "--help"}, "--open takes no --port, --demo or --record",
         true},
        {{"--dump-layout", "l.json", "--demo", "--version"}, "--dump-layout takes no other option", true},
        {{"--write-settings", "s.txt", "--check", "p.pdf"},
         "--write-settings and --check are two runs; give one of them", true},
        {{"--write-settings", "s.txt", "--check", "p.pdf", "--help"}, "", true},
        {{"--write-settings", "s.txt", "--check-time", "0"}, "--write-settings needs --port DEVICE or --demo", false},
        {{"--write-settings", "s.txt", "--version"}, "", true},
        {{"--check-time", "60"}, "--check-time takes 1 to 120 seconds, with --check FILE.pdf", false},
        {{"--check-time", "0", "--help"}, "", true},
        {{"--check-time=", "--demo"}, "", true},
    };
    for (const auto& [arguments, error, usage] : cases) {
        const CommandLine line = Parse(arguments);
        EXPECT_EQ(std::pair(line.error, line.errorUsage), std::pair(error, usage))
            << testing::PrintToString(arguments);
    }
}

// The exit code counts only when status is NormalExit; after a crash Qt gives it no meaning.
struct Outcome {
    int exitCode;
    QProcess::ExitStatus status;
    QString out, err;
};

// Runs the real program to its end and collects what it wrote. The settings folder is moved to
// configHome, so the user's own settings neither affect the run nor change.
Outcome WithoutDisplay(const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as offscreen, inherited from the test's own
    // environment, would let the window start and hide the missing display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    environment.insert("XDG_CONFIG_HOME", configHome);
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(PYRMELD_EXECUTABLE, arguments);
    // EXPECT and not ASSERT, because a fatal assertion can return only from a void function.
    EXPECT_TRUE(panel.waitForFinished(20000));
    return {panel.exitCode(), panel.exitStatus(), panel.readAllStandardOutput(), panel.readAllStandardError()};
}

// An empty expectation means nothing at all was written.
bool Begins(const QString& written, const QString& expected) {
    // startsWith is true of any text when the prefix is empty, so that case needs its own check.
    return expected.isEmpty() ? written.isEmpty() : written.startsWith(expected);
}

TEST(CommandLineWithoutDisplay, AnswersOrSaysWhatToDoAndNeverAborts) {
    QTemporaryDir dir;
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out, err;
    };
    // Status 0 is for an answered question, 2 for a line that is refused and 1 for a good line
    // that finds no display. The first two kinds must work without one.
    const Case cases[] = {
        {{"--version"}, 0, QStringLiteral("pyrmeld " PYRMELD_VERSION "\n"), ""},
        {{"--help"}, 0, "Usage: pyrmeld [options]", ""},
        {{"--bogus"}, 2, "", "pyrmeld: unknown option '--bogus'\nUsage: pyrmeld [options]"},
        {{}, 1, "", "pyrmeld needs a graphical display;"},
        {{"--port", "/dev/ttyUSB0"}, 1, "", "pyrmeld needs a graphical display;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = WithoutDisplay(c.arguments, dir.path());
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(Begins(run.out, c.out)) << run.out.toStdString();
        EXPECT_TRUE(Begins(run.err, c.err)) << run.err.toStdString();
        // Anything the toolkit added about its missing platform would raise the count of line ends
        // above one.
        if (c.exitCode == 1) {
            EXPECT_EQ(run.err.count('\n'), 1) << "one line says what to do";
        }
    }
}

// A line refused before the toolkit starts is told of on stderr alone; the page is refused once
// the window is there, with status 1.
TEST(CommandLineWithoutDisplay, ALineThatCannotRunEndsWithItsStatusAndNothingDone) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("page.png"), protocol = dir.filePath("p.pdf");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString err; // the whole of it before the toolkit starts, its end after
    };
    // The first three rows end before the toolkit starts. The last asks for a picture, so it gets
    // as far as the window without a display, and only there is page 6 refused.
    const Case cases[] = {
        {{"--demo", "--check", protocol, "--check-time", "121"}, 2,
         "pyrmeld: --check-time takes 1 to 120 seconds, with --check FILE.pdf\n"},
        {{"--demo", "--write-settings", "s.txt", "--check", protocol}, 2,
         "pyrmeld: --write-settings and --check are two runs; give one of them\n" + QString::fromStdString(Usage())},
        {{"--write-settings", "s.txt"}, 2, "pyrmeld: --write-settings needs --port DEVICE or --demo\n"},
        {{"--demo", "--screenshot", picture, "--page", "6"}, 1, "pyrmeld: --page takes 1 to 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = WithoutDisplay(c.arguments, dir.path());
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Once the toolkit has started it may write lines of its own first, so only the ending is
        // compared for status 1.
        if (c.exitCode == 2) EXPECT_EQ(run.err, c.err);
        else EXPECT_TRUE(run.err.endsWith(c.err)) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
        // The folder serves all the rows, so a file left by one of them is noticed at once.
        EXPECT_FALSE(QFile::exists(picture) || QFile::exists(protocol));
    }
}

TEST(CommandLineWithoutDisplay, AScreenshotNeedsNoDisplay) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("page1.png");
    // No --page is given, so this also shows that a picture can be taken without naming one.
    const Outcome run = WithoutDisplay({"--demo", "--screenshot", picture}, dir.path());
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(picture));
}

} // namespace
