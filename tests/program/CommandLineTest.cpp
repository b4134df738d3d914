// The command line, read before the window toolkit starts: it works where there is no display.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "config/PyrmeldConfig.h"
#include "program/CommandLine.h"

namespace {

CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "pyrmeld");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    const CommandLine line =
        Parse({"--port", "/dev/ttyUSB0", "--port=/dev/ttyACM1", "--demo", "--screenshot=a.png", "--page", "3"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM1"}));
    EXPECT_TRUE(line.demo);
    EXPECT_EQ(line.screenshot, "a.png");
    EXPECT_EQ(line.page, "3");
    EXPECT_TRUE(Parse({"-h"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(CommandLine, TheProtocolsFieldsGoWithTheCheck) {
    const CommandLine line = Parse({"--demo", "--check", "p.pdf", "--workshop", "Автосервиз „Тракия Термо“",
                                    "--technician=Петър", "--customer", "Мария", "--vehicle", "Шкода", "--plate",
                                    "СА 1234 ВХ", "--serial", "K4TR-1", "--notes", "нова свещ"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ((std::vector{line.workshop, line.technician, line.customer, line.vehicle, line.plate, line.serial,
                           line.notes}),
              (std::vector<std::string>{"Автосервиз „Тракия Термо“", "Петър", "Мария", "Шкода", "СА 1234 ВХ", "K4TR-1",
                                        "нова свещ"}));
    EXPECT_EQ(Parse({"--demo", "--plate", "СА 1234 ВХ"}).error,
              "the protocol's fields (--workshop .. --notes) go with --check");
}

TEST(CommandLine, NamesWhatItCannotUse) {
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
        EXPECT_TRUE(line.ports.empty());
    }
}

struct Outcome {
    int exitCode;
    QProcess::ExitStatus status;
    QString out, err;
};

Outcome WithoutDisplay(const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    environment.insert("XDG_CONFIG_HOME", configHome);
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(PYRMELD_EXECUTABLE, arguments);
    EXPECT_TRUE(panel.waitForFinished(20000));
    return {panel.exitCode(), panel.exitStatus(), panel.readAllStandardOutput(), panel.readAllStandardError()};
}

// An empty expectation means nothing at all was written.
bool Begins(const QString& written, const QString& expected) {
    return expected.isEmpty() ? written.isEmpty() : written.startsWith(expected);
}

TEST(CommandLineWithoutDisplay, AnswersOrSaysWhatToDoAndNeverAborts) {
    QTemporaryDir dir;
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out, err;
    };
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
        if (c.exitCode == 1) {
            EXPECT_EQ(run.err.count('\n'), 1) << "one line says what to do";
        }
    }
}

TEST(CommandLineWithoutDisplay, AScreenshotNeedsNoDisplay) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("page1.png");
    const Outcome run = WithoutDisplay({"--demo", "--screenshot", picture}, dir.path());
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(picture));
}

} // namespace
