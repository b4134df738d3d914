#include "program/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace {

// The options that take one value, each into its member.
struct ValueOption {
    std::string_view name;
    std::string CommandLine::*value;
};

constexpr ValueOption ValueOptions[] = {
    {"--screenshot", &CommandLine::screenshot},
    {"--page", &CommandLine::page},
    {"--record", &CommandLine::record},
    {"--open", &CommandLine::open},
    {"--write-settings", &CommandLine::writeSettings},
    {"--check", &CommandLine::check},
    {"--check-time", &CommandLine::checkTime},
    {"--dump-layout", &CommandLine::dumpLayout},
    {"--workshop", &CommandLine::workshop},
    {"--technician", &CommandLine::technician},
    {"--customer", &CommandLine::customer},
    {"--vehicle", &CommandLine::vehicle},
    {"--plate", &CommandLine::plate},
    {"--serial", &CommandLine::serial},
    {"--notes", &CommandLine::notes},
};

bool FieldGiven(const CommandLine& line) {
    return !(line.workshop.empty() && line.technician.empty() && line.customer.empty() && line.vehicle.empty() &&
             line.plate.empty() && line.serial.empty() && line.notes.empty());
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const argv[]) {
    CommandLine line;
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        std::string_view argument = argv[i];
        std::string_view name = argument;
        std::string value;
        bool inlineValue = false;
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        }
        const auto takeValue = [&](std::string& into) {
            if (inlineValue) into = value;
            else if (i + 1 < argc) into = argv[++i];
            else line.error = "option " + std::string(name) + " needs a value";
        };
        const auto* valueOption = std::find_if(std::begin(ValueOptions), std::end(ValueOptions),
                                               [&](const ValueOption& option) { return option.name == name; });
        if (valueOption != std::end(ValueOptions)) {
            takeValue(line.*valueOption->value);
        } else if (name == "--port") {
            takeValue(line.ports.emplace_back());
            if (!line.error.empty()) line.ports.pop_back();
        } else if (name == "--demo" && !inlineValue) {
            line.demo = true;
        } else if ((name == "--help" || name == "-h") && !inlineValue) {
            line.help = true;
        } else if ((name == "--version" || name == "-v") && !inlineValue) {
            line.version = true;
        } else {
            line.error = "unknown option '" + std::string(argument) + "'";
        }
    }
    if (line.error.empty() && FieldGiven(line) && line.check.empty())
        line.error = "the protocol's fields (--workshop .. --notes) go with --check";
    // A recording is shown without a heater, so nothing of one may be asked for beside it.
    if (line.error.empty() && !line.open.empty() && (line.demo || !line.ports.empty() || !line.record.empty()))
        line.error = "--open takes no --port, --demo or --record";
    // It brings its own heater and shows nothing, so no other option would have any effect.
    CommandLine dumpAlone;
    dumpAlone.dumpLayout = line.dumpLayout;
    if (line.error.empty() && !line.dumpLayout.empty() && line != dumpAlone)
        line.error = "--dump-layout takes no other option";
    return line;
}

std::string Usage() {
    return "Usage: pyrmeld [options]\n"
           "Service panel for the CALDRIVE coolant heater.\n"
           "\n"
           "Options:\n"
           "  --port DEVICE        Offer DEVICE as a port and select it at start.\n"
           "  --demo               Run a simulated heater in the panel and use it.\n"
           "  --screenshot FILE    Once connected, save a picture of the window as FILE (PNG)\n"
           "                       and exit; works without a display.\n"
           "  --page N             The page shown in the picture, 1 to 5 (default 1).\n"
           "  --record FILE.csv    Append every reading to FILE.csv as it arrives.\n"
           "  --open FILE.csv      Show a recording or exported readings, without a port; with\n"
           "                       --screenshot, save a picture of the whole of it and exit.\n"
           "  --write-settings FILE.txt\n"
           "                       Write the settings of a saved report into the heater, store\n"
           "                       them, read them back and print each; no window is shown.\n"
           "                       Exit 0 when all seven match, 1 otherwise, 2 for a bad file.\n"
           "                       Not together with --check.\n"
           "  --check FILE.pdf     Run the whole service check unattended and save its protocol\n"
           "                       as FILE.pdf; no window is shown. Exit 0 when every step was\n"
           "                       carried out and confirmed, 1 otherwise; only on a stopped\n"
           "                       heater. Both commands first deliver what the heater is owed\n"
           "                       (an off, a STOP; up to 10 s) and exit 1 when it is not\n"
           "                       confirmed or when SIGTERM or SIGINT ended them.\n"
           "  --check-time SECONDS Each actuator's time in the check, 1 to 120 (default: as set).\n"
           "  --workshop TEXT, --technician TEXT, --customer TEXT, --vehicle TEXT,\n"
           "  --plate TEXT, --serial TEXT, --notes TEXT\n"
           "                       The protocol's fields for --check (the heater's serial\n"
           "                       number, the vehicle's registration plate); one not given\n"
           "                       stays empty.\n"
           "  --dump-layout FILE.json\n"
           "                       Write where the windows' controls are, the command codes the\n"
           "                       panel sends on its first poll ticks and its colours as JSON,\n"
           "                       for scripts that drive it from outside; exit 0 when written.\n"
           "  -h, --help           Show this help and exit.\n"
           "  -v, --version        Show the version and exit.\n";
}

bool DisplayAvailable() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}
