#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "config/PyrmeldConfig.h"
#include "control/SettingsReport.h"
#include "panel/Screenshot.h"
#include "program/CloseOnSignal.h"
#include "program/CommandLine.h"
#include "program/LayoutDump.h"
#include "program/ProgramWindows.h"
#include "program/ToolkitTranslation.h"
#include "service/CheckCommand.h"
#include "service/ServiceWindow.h"
#include "service/SettingsWriteCommand.h"
#include "service/UnattendedEnd.h"
#include "simulator/InProcessHeater.h"
#include "trends/RecordingWindow.h"
#include "trends/SessionCsv.h"
#include "widgets/VisualStyle.h"

namespace {

// The port of --demo, as the port list shows it.
constexpr const char* DemoPort = "Симулатор";

// Long enough for a connect sequence that needs a resend or two.
constexpr int UnattendedPatienceMs = 20000;

// Exit status when the command line ends the program before the window, or -1.
int Answer(const CommandLine& line) {
    if (!line.error.empty()) {
        std::fprintf(stderr, "pyrmeld: %s\n%s", line.error.c_str(), line.errorUsage ? Usage().c_str() : "");
        return 2;
    }
    if (line.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("pyrmeld %s\n", PYRMELD_VERSION);
        return 0;
    }
    return -1;
}

ProtocolFields ProtocolFieldsOf(const CommandLine& line) {
    const auto text = [](const std::string& value) { return QString::fromLocal8Bit(value.c_str()); };
    return {text(line.workshop), text(line.technician), text(line.customer), text(line.vehicle),
            text(line.plate),    text(line.serial),     text(line.notes)};
}

} // namespace

int main(int argc, char* argv[]) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (const int status = Answer(line); status >= 0) return status;
    // Read before anything starts, so a bad file sends nothing.
    std::optional<std::array<int, SettingCount>> settingsToWrite;
    if (!line.writeSettings.empty()) {
        const auto contents = SettingsReport::ReadFile(QString::fromLocal8Bit(line.writeSettings.c_str()));
        if (!contents.values) {
            std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(contents.error));
            return BadFile;
        }
        settingsToWrite = contents.values;
    }
    const bool unattended = settingsToWrite || !line.check.empty();
    // No window is shown, so no display is needed.
    if (unattended) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!DisplayAvailable()) {
        if (line.screenshot.empty() && line.dumpLayout.empty()) {
            std::fprintf(stderr, "pyrmeld needs a graphical display; start it from the desktop (or over "
                                 "SSH with -X), or save a picture with --screenshot FILE.\n");
            return 1;
        }
        // Neither a picture nor the layout needs a screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    Q_INIT_RESOURCE(resources);
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pyrmeld.png")));
    ApplyVisualStyle(application);
    LoadToolkitTranslation(application);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    QApplication::setApplicationVersion(QStringLiteral(PYRMELD_VERSION));
    if (!line.dumpLayout.empty()) return DumpLayout(QString::fromLocal8Bit(line.dumpLayout.c_str()));
    if (!line.open.empty())
        return RunRecording(QString::fromStdString(line.open), QString::fromStdString(line.screenshot));

    StartOptions options;
    for (const std::string& port : line.ports) options.extraPorts << QString::fromStdString(port);
    if (!options.extraPorts.isEmpty()) options.preferredPort = options.extraPorts.last();
    // Outlives the windows, whose port may hold its line.
    std::unique_ptr<InProcessHeater> demoHeater;
    if (line.demo) {
        demoHeater = std::make_unique<InProcessHeater>();
        options.inProcessPort = {DemoPort, [&heater = *demoHeater] { return heater.Open(); }};
        options.preferredPort = QString::fromUtf8(DemoPort);
    }
    const QString requiredPort = options.preferredPort;

    // Before the windows, so it outlives the feed that reports into it.
    SessionCsv::Recorder recorder;
    if (!line.record.empty()) {
        QString error;
        if (!recorder.Open(QString::fromStdString(line.record), error)) {
            std::fprintf(stderr, "pyrmeld: записът в %s не започва: %s\n", line.record.c_str(), qUtf8Printable(error));
            return 1;
        }
    }
    const ProgramWindows windows(std::move(options));
    // Goes before the main window, whose feed it listens to.
    const auto service = windows.MakeServiceWindow();
    if (!line.record.empty()) Form1->Feed.Subscribe(&recorder);
    // A command ended by a signal has not done what it was asked: a wrapper must not read success.
    bool interrupted = false;
    CloseOnTerminationSignals(Form1, [&interrupted, unattended] {
        interrupted = unattended;
        Form1->CloseUnattended();
    });
    if (!line.screenshot.empty()) {
        // Only a picture of the window minds the page.
        if (!line.page.value) {
            std::fprintf(stderr, "pyrmeld: %s\n", line.page.refused.c_str());
            return 1;
        }
        ScreenshotWhenReady(*Form1, QString::fromStdString(line.screenshot), *line.page.value, requiredPort);
    }
    if (unattended) {
        if (settingsToWrite) WriteSettingsWhenConnected(*Form1, *settingsToWrite, UnattendedPatienceMs);
        else RunCheckUnattended(*Form1, *service, QString::fromLocal8Bit(line.check.c_str()), line.checkSeconds.value,
                                ProtocolFieldsOf(line), UnattendedPatienceMs);
        // From inside the event loop, so the end of the run ends the program even while an error
        // box about the port waits for an answer nobody will give.
        QTimer::singleShot(0, Form1, [requiredPort] {
            // Nobody would see the heater never answer on a port that cannot be had. Posted first,
            // so it runs once the start-up has opened the port, or inside its box about the port.
            QTimer::singleShot(0, Form1, [requiredPort] {
                if (const QString why = WhyPortNotOpen(*Form1, requiredPort); !why.isEmpty()) {
                    std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(why));
                    QCoreApplication::exit(1);
                }
            });
            Form1->show();
        });
    } else {
        Form1->show();
    }
    const int status = QApplication::exec();
    if (!interrupted) return status;
    // Said, so a person at the terminal or a wrapper's log knows the run did not end by itself.
    std::fputs("pyrmeld: прекъснато със сигнал, преди командата да завърши.\n", stderr);
    return 1;
}
