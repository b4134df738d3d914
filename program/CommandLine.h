// The program's options, read before the window toolkit starts, so --help, --version and a
// mistyped option work without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A whole number an option takes: the number, or why the text given is none of those it takes.
struct Number {
    std::optional<int> value;
    std::string refused;

    bool operator==(const Number&) const = default;
};

struct CommandLine {
    std::vector<std::string> ports; // --port DEVICE, in order
    bool demo = false;
    std::string screenshot;    // --screenshot FILE
    Number page;               // --page N, preset; refused by the program only for a picture of the window
    std::string record;        // --record FILE.csv
    std::string open;          // --open FILE.csv: a recording shown alone, with no port
    std::string writeSettings; // --write-settings FILE.txt
    std::string check;         // --check FILE.pdf
    Number checkSeconds;       // --check-time SECONDS
    std::string dumpLayout;    // --dump-layout FILE.json
    // The protocol's fields for --check; one not given stays empty.
    std::string workshop, technician, customer, vehicle, plate, serial, notes;
    bool help = false;
    bool version = false;
    std::string error;      // set when the command line cannot be used: exit status 2
    bool errorUsage = true; // the usage follows the error, as after a line that does not read

    bool operator==(const CommandLine&) const = default;
};

CommandLine ParseCommandLine(int argc, const char* const argv[]);

std::string Usage();

// True when a graphical display is there to open the window on, or a platform was chosen
// explicitly (which the toolkit then reports on itself).
bool DisplayAvailable();
