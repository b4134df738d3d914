#include <QApplication>
#include <QTabWidget>
#include <cstdio>
#include <memory>

#include "CloseOnSignal.h"
#include "CommandLine.h"
#include "InProcessHeater.h"
#include "ProgramWindows.h"
#include "RecordingWindow.h"
#include "PyrmeldConfig.h"
#include "Screenshot.h"
#include "SessionCsv.h"
#include "ToolkitTranslation.h"
#include "VisualStyle.h"

namespace {

// The port of --demo, as the port list shows it.
constexpr const char* DemoPort = "Симулатор";

// Exit status when the command line ends the program before the window, or -1.
int Answer(const CommandLine& line) {
    if (!line.error.empty()) {
        std::fprintf(stderr, "pyrmeld: %s\n%s", line.error.c_str(), Usage().c_str());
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

} // namespace

int main(int argc, char* argv[]) {
    const CommandLine line = ParseCommandLine(argc, argv);
    if (const int status = Answer(line); status >= 0) return status;
    if (!DisplayAvailable()) {
        if (line.screenshot.empty()) {
            std::fprintf(stderr, "pyrmeld needs a graphical display; start it from the desktop (or over "
                                 "SSH with -X), or save a picture with --screenshot FILE.\n");
            return 1;
        }
        // A picture needs no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    Q_INIT_RESOURCE(resources);
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pyrmeld.png")));
    ApplyVisualStyle(application);
    LoadToolkitTranslation(application);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    QApplication::setApplicationVersion(QStringLiteral(PYRMELD_VERSION));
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
            std::fprintf(stderr, "pyrmeld: cannot record to %s: %s\n", line.record.c_str(), qUtf8Printable(error));
            return 1;
        }
    }
    const ProgramWindows windows(std::move(options));
    if (!line.record.empty()) Form1->Feed.Subscribe(&recorder);
    CloseOnTerminationSignals(Form1, [] { Form1->CloseUnattended(); });
    if (!line.screenshot.empty()) {
        bool valid = false;
        const int page = QString::fromStdString(line.page).toInt(&valid);
        if (!valid || page < 1 || page > Form1->PageControl1->count()) {
            std::fprintf(stderr, "pyrmeld: --page takes 1 to %d\n", Form1->PageControl1->count());
            return 1;
        }
        ScreenshotWhenReady(*Form1, QString::fromStdString(line.screenshot), page, requiredPort);
    }
    Form1->show();
    return QApplication::exec();
}
