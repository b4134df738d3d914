// The program's options, read before the window toolkit starts, so --help, --version and a
// mistyped option work without a display.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    std::vector<std::string> ports; // --port DEVICE, in order
    bool demo = false;
    std::string screenshot; // --screenshot FILE
    std::string page = "1"; // --page N, checked against the window's pages
    std::string record;     // --record FILE.csv
    std::string open;       // --open FILE.csv: a recording shown alone, with no port
    std::string writeSettings; // --write-settings FILE.txt
    std::string check;         // --check FILE.pdf
    std::string checkTime;     // --check-time SECONDS, checked by the program
    std::string dumpLayout;    // --dump-layout FILE.json
    // The protocol's fields for --check; one not given stays empty.
    std::string workshop, technician, customer, vehicle, plate, serial, notes;
    bool help = false;
    bool version = false;
    std::string error; // set when the command line cannot be used

    bool operator==(const CommandLine&) const = default;
};

CommandLine ParseCommandLine(int argc, const char* const argv[]);

std::string Usage();

// True when a graphical display is there to open the window on, or a platform was chosen
// explicitly (which the toolkit then reports on itself).
bool DisplayAvailable();
