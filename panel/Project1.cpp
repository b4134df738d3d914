/*
 * Starts the panel: reads the command line, sets up a simulated heater if asked, builds the
 * windows and runs the event loop. The choices are gathered in a StartOptions that the windows
 * take over. The application, the heater and the windows are locals of main in that order, so they
 * are destroyed in reverse and the windows can still use the other two while they close.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QTabWidget>
#include <cstdio>
#include <memory>

#include "CloseOnSignal.h"
#if defined(Q_OS_UNIX)
#include "HeaterServer.h"
#endif
#include "ProgramWindows.h"
#include "PyrmeldConfig.h"
#include "Screenshot.h"
#include "VisualStyle.h"

int main(int argc, char* argv[]) {
    // Resources linked in from a static library can be left out unless they are registered by
    // name, and the icon below is loaded from them.
    Q_INIT_RESOURCE(resources);
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pyrmeld.png")));
    ApplyVisualStyle(application);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    QApplication::setApplicationVersion(QStringLiteral(PYRMELD_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Service panel for the CALDRIVE coolant heater."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Offer DEVICE as a port and select it at start."),
                                        QStringLiteral("DEVICE"));
    parser.addOption(portOption);
#if defined(Q_OS_UNIX)
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Run a simulated heater on a pseudo-terminal and use it."));
    parser.addOption(demoOption);
#endif
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Once connected, save a picture of the window as FILE (PNG) and exit."),
        QStringLiteral("FILE"));
    parser.addOption(screenshotOption);
    const QCommandLineOption pageOption(QStringLiteral("page"),
                                        QStringLiteral("The page shown in the picture, 1 to 5."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(pageOption);
    parser.addHelpOption();
    parser.addVersionOption();
    // Ends the program itself for --help, --version or an unknown option, before a heater or
    // window has been made.
    parser.process(application);

    StartOptions options;
    options.extraPorts = parser.values(portOption);
#if defined(Q_OS_UNIX)
    std::unique_ptr<HeaterServer> demoHeater;
    if (parser.isSet(demoOption)) {
        auto line = std::make_unique<PseudoTerminal>();
        if (!line->IsOpen()) {
            std::fprintf(stderr, "pyrmeld: no pseudo-terminal for the simulated heater\n");
            return 1;
        }
        demoHeater = std::make_unique<HeaterServer>(std::move(line));
        // Appended last, so the demo wins over --port: with --port A --demo the list is A, then
        // the pseudo-terminal, and last() below picks the pseudo-terminal.
        options.extraPorts << QString::fromStdString(demoHeater->SlavePath());
    }
#endif
    if (!options.extraPorts.isEmpty()) options.preferredPort = options.extraPorts.last();
    // Copied now because options is moved into the windows next, while the screenshot still needs
    // the name.
    const QString requiredPort = options.preferredPort;

    const ProgramWindows windows(std::move(options));
    CloseOnTerminationSignals(Form1, [] { Form1->CloseUnattended(); });
    if (parser.isSet(screenshotOption)) {
        bool valid = false;
        const int page = parser.value(pageOption).toInt(&valid);
        // Checked only here because the upper limit is the tab count of the finished window; text
        // that is no number leaves valid false.
        if (!valid || page < 1 || page > Form1->PageControl1->count()) {
            std::fprintf(stderr, "pyrmeld: --page takes 1 to %d\n", Form1->PageControl1->count());
            return 1;
        }
        ScreenshotWhenReady(*Form1, parser.value(screenshotOption), page, requiredPort);
    }
    Form1->show();
    return QApplication::exec();
}
