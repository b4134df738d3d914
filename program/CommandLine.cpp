#include "program/CommandLine.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include "link/NetAddress.h"

namespace {

// Where each option's help starts, and the width the names of options told of together wrap at.
constexpr std::size_t HelpColumn = 23;
constexpr std::size_t NamesWidth = 80;

template <std::string CommandLine::*Member> void Text(CommandLine& line, std::string_view value) {
    line.*Member = value;
}

template <bool CommandLine::*Member> void Switch(CommandLine& line, std::string_view) {
    line.*Member = true;
}

// A network address that does not read as one is refused here, before anything is sent.
void AddPort(CommandLine& line, std::string_view device) {
    if (IsNetworkName(device)) {
        if (auto reading = ReadNetAddress(device); !reading.address) {
            line.error = std::move(reading.refusal);
            line.errorUsage = false;
            return;
        }
    }
    line.ports.emplace_back(device);
}

// The numbers an option takes, both ends among them.
struct Range {
    int least = 0;
    int most = 0;
};

// A rule on options given together; a broken one ends the program with exit status 2.
struct Rule {
    bool (*broken)(const CommandLine&) = nullptr;
    std::string_view message{};
    bool usage = true;   // the usage follows the message, as after a line that does not read
    bool forRun = false; // checked only when neither --help nor --version answers
};

// What an option that takes a whole number knows of it.
struct Whole {
    Number CommandLine::*into = nullptr;
    Range range{};
    std::optional<int> preset{}; // the number without the option
    std::string_view takes{};    // what its refusal says after the name; {range} as in the help
    std::string CommandLine::*with = nullptr; // an option it is refused without
    // Refused by the program where the number is used, as only some of its uses mind it.
    bool refusedWhereUsed = false;
};

struct Option {
    std::string_view name{};
    std::string_view shortName{}; // listed before the name
    std::string_view argument{};  // empty for a switch
    // {range} and {preset} in it stand for the number's; empty for an option the next row's help
    // tells of too.
    std::string_view help{};
    void (*take)(CommandLine&, std::string_view value) = nullptr; // for a value other than a number
    Whole number{};
    std::array<Rule, 2> rules{}; // checked in the table's order once the whole line is read
};

CommandLine Preset();

bool FieldWithoutCheck(const CommandLine& line) {
    const bool fieldGiven = !(line.workshop.empty() && line.technician.empty() && line.customer.empty() &&
                              line.vehicle.empty() && line.plate.empty() && line.serial.empty() && line.notes.empty());
    return fieldGiven && line.check.empty();
}

// A recording is shown without a heater, so nothing of one may be asked for beside it.
bool OpenWithHeater(const CommandLine& line) {
    return !line.open.empty() && (line.demo || !line.ports.empty() || !line.record.empty());
}

bool WriteWithCheck(const CommandLine& line) {
    return !line.writeSettings.empty() && !line.check.empty();
}

bool WriteWithoutHeater(const CommandLine& line) {
    return !line.writeSettings.empty() && line.ports.empty() && !line.demo;
}

// It brings its own heater and shows nothing, so no other option would have any effect.
bool DumpWithOther(const CommandLine& line) {
    CommandLine alone = Preset();
    alone.dumpLayout = line.dumpLayout;
    return !line.dumpLayout.empty() && line != alone;
}

constexpr Option Options[] = {
    {.name = "--port",
     .argument = "DEVICE",
     .help = "Offer DEVICE as a port and select it at start; a heater on\n"
             "the network is tcp://HOST:PORT or rfc2217://HOST:PORT.",
     .take = AddPort},
    {.name = "--demo", .help = "Run a simulated heater in the panel and use it.", .take = Switch<&CommandLine::demo>},
    {.name = "--screenshot",
     .argument = "FILE",
     .help = "Once connected, save a picture of the window as FILE (PNG)\n"
             "and exit; works without a display.",
     .take = Text<&CommandLine::screenshot>},
    {.name = "--page",
     .argument = "N",
     .help = "The page shown in the picture, {range} (default {preset}).",
     .number = {.into = &CommandLine::page,
                .range = {1, 5},
                .preset = 1,
                .takes = "takes {range}",
                .refusedWhereUsed = true}},
    {.name = "--record",
     .argument = "FILE.csv",
     .help = "Append every reading to FILE.csv as it arrives.",
     .take = Text<&CommandLine::record>},
    {.name = "--open",
     .argument = "FILE.csv",
     .help = "Show a recording or exported readings, without a port; with\n"
             "--screenshot, save a picture of the whole of it and exit.",
     .take = Text<&CommandLine::open>,
     .rules = {{{OpenWithHeater, "--open takes no --port, --demo or --record"}}}},
    {.name = "--write-settings",
     .argument = "FILE.txt",
     .help = "Write the settings of a saved report into the heater, store\n"
             "them, read them back and print each; no window is shown.\n"
             "Exit 0 when all seven match, 1 otherwise, 2 for a bad file.\n"
             "Not together with --check.",
     .take = Text<&CommandLine::writeSettings>,
     .rules = {{{.broken = WriteWithCheck,
                 .message = "--write-settings and --check are two runs; give one of them",
                 .forRun = true},
                {.broken = WriteWithoutHeater,
                 .message = "--write-settings needs --port DEVICE or --demo",
                 .usage = false,
                 .forRun = true}}}},
    {.name = "--check",
     .argument = "FILE.pdf",
     .help = "Run the whole service check unattended and save its protocol\n"
             "as FILE.pdf; no window is shown. Exit 0 when every step was\n"
             "carried out and confirmed, 1 otherwise; only on a stopped\n"
             "heater. Both commands first deliver what the heater is owed\n"
             "(an off, a STOP; up to 10 s) and exit 1 when it is not\n"
             "confirmed or when SIGTERM or SIGINT ended them.",
     .take = Text<&CommandLine::check>},
    {.name = "--check-time",
     .argument = "SECONDS",
     .help = "Each actuator's time in the check, {range} (default: as set).",
     .number = {.into = &CommandLine::checkSeconds,
                .range = {1, 120},
                .takes = "takes {range} seconds, with --check FILE.pdf",
                .with = &CommandLine::check}},
    {.name = "--workshop", .argument = "TEXT", .take = Text<&CommandLine::workshop>},
    {.name = "--technician", .argument = "TEXT", .take = Text<&CommandLine::technician>},
    {.name = "--customer", .argument = "TEXT", .take = Text<&CommandLine::customer>},
    {.name = "--vehicle", .argument = "TEXT", .take = Text<&CommandLine::vehicle>},
    {.name = "--plate", .argument = "TEXT", .take = Text<&CommandLine::plate>},
    {.name = "--serial", .argument = "TEXT", .take = Text<&CommandLine::serial>},
    {.name = "--notes",
     .argument = "TEXT",
     .help = "The protocol's fields for --check (the heater's serial\n"
             "number, the vehicle's registration plate); one not given\n"
             "stays empty.",
     .take = Text<&CommandLine::notes>,
     .rules = {{{FieldWithoutCheck, "the protocol's fields (--workshop .. --notes) go with --check"}}}},
    {.name = "--dump-layout",
     .argument = "FILE.json",
     .help = "Write where the windows' controls are, the command codes the\n"
             "panel sends on its first poll ticks and its colours as JSON,\n"
             "for scripts that drive it from outside; exit 0 when written.",
     .take = Text<&CommandLine::dumpLayout>,
     .rules = {{{DumpWithOther, "--dump-layout takes no other option"}}}},
    {.name = "--help", .shortName = "-h", .help = "Show this help and exit.", .take = Switch<&CommandLine::help>},
    {.name = "--version",
     .shortName = "-v",
     .help = "Show the version and exit.",
     .take = Switch<&CommandLine::version>},
};

// The line before any option is read.
CommandLine Preset() {
    CommandLine line;
    for (const Option& option : Options)
        if (option.number.into) (line.*option.number.into).value = option.number.preset;
    return line;
}

const Option* Named(std::string_view name) {
    const auto* option = std::ranges::find_if(Options, [&](const Option& row) {
        return row.name == name || (!row.shortName.empty() && row.shortName == name);
    });
    return option == std::end(Options) ? nullptr : option;
}

// `text` with the number's range and preset in place of {range} and {preset}.
std::string Filled(std::string_view text, const Whole& number) {
    const std::pair<std::string_view, std::string> fields[] = {
        {"{range}", std::to_string(number.range.least) + " to " + std::to_string(number.range.most)},
        {"{preset}", number.preset ? std::to_string(*number.preset) : std::string()},
    };
    std::string filled(text);
    for (const auto& [field, value] : fields)
        for (auto at = filled.find(field); at != std::string::npos; at = filled.find(field, at + value.size()))
            filled.replace(at, field.size(), value);
    return filled;
}

Number Refused(const Option& option) {
    return {{}, std::string(option.name) + " " + Filled(option.number.takes, option.number)};
}

Number Read(const Option& option, std::string_view text) {
    const Whole& number = option.number;
    // Given empty, one with no preset is as if not given, as a text option is.
    if (text.empty() && !number.preset) return {};
    // Read as the toolkit reads a number, as scripts have had it: blanks around it and a plus pass.
    bool read = false;
    const int value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toInt(&read);
    if (read && number.range.least <= value && value <= number.range.most) return {value, {}};
    return Refused(option);
}

// The error of the first rule the line breaks: of those for a run, where a number refused counts
// too, or of those that hold even beside --help and --version.
void Refuse(CommandLine& line, bool forRun) {
    for (const Option& option : Options) {
        for (const Rule& rule : option.rules) {
            if (rule.broken && rule.forRun == forRun && rule.broken(line)) {
                line.error = rule.message;
                line.errorUsage = rule.usage;
                return;
            }
        }
        const Whole& number = option.number;
        if (forRun && number.into && !number.refusedWhereUsed && !(line.*number.into).refused.empty()) {
            line.error = (line.*number.into).refused;
            line.errorUsage = false;
            return;
        }
    }
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const argv[]) {
    CommandLine line = Preset();
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const std::string_view argument = argv[i];
        std::string_view name = argument;
        std::optional<std::string_view> value; // given after '='
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const Option* option = Named(name);
        if (!option || (option->argument.empty() && value)) {
            line.error = "unknown option '" + std::string(argument) + "'";
        } else if (!option->argument.empty() && !value && i + 1 == argc) {
            line.error = "option " + std::string(name) + " needs a value";
        } else {
            if (!option->argument.empty() && !value) value = argv[++i];
            if (option->number.into) line.*option->number.into = Read(*option, value.value_or(""));
            else option->take(line, value.value_or(""));
        }
    }
    // Once the whole line is read, as the option a number goes with may come after it.
    for (const Option& option : Options) {
        const Whole& number = option.number;
        if (number.with && (line.*number.into).value && (line.*number.with).empty())
            line.*number.into = Refused(option);
    }
    if (line.error.empty()) Refuse(line, false);
    if (line.error.empty() && !line.help && !line.version) Refuse(line, true);
    return line;
}

std::string Usage() {
    std::string usage = "Usage: pyrmeld [options]\n"
                        "Service panel for the CALDRIVE coolant heater.\n"
                        "\n"
                        "Options:\n";
    const std::string indent = "  ";
    std::string names = indent; // the line of names being laid out
    for (const Option& option : Options) {
        std::string synopsis = option.shortName.empty() ? "" : std::string(option.shortName) + ", ";
        synopsis += option.name;
        if (!option.argument.empty()) synopsis += " " + std::string(option.argument);
        if (option.help.empty()) synopsis += ",";
        if (names == indent) {
            names += synopsis;
        } else if (names.size() + 1 + synopsis.size() > NamesWidth) {
            usage += names + "\n";
            names = indent + synopsis;
        } else {
            names += " " + synopsis;
        }
        if (option.help.empty()) continue;
        if (names.size() < HelpColumn) {
            names.resize(HelpColumn, ' ');
        } else {
            usage += names + "\n";
            names = std::string(HelpColumn, ' ');
        }
        std::string help = Filled(option.help, option.number);
        for (auto at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1 + HelpColumn))
            help.insert(at + 1, HelpColumn, ' ');
        usage += names + help + "\n";
        names = indent;
    }
    return usage;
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
