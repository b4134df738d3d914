// The command line of pyrmeld-heater.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "simulator/ReplyShaper.h"

struct HeaterOptions {
    std::string link;   // make this a symbolic link to a new pseudo-terminal
    std::string device; // or serve this serial device
    std::string stateFile;
    std::string traceFile;
    FaultSettings faults;
    bool help = false;
};

struct ParsedOptions {
    HeaterOptions options;
    std::string error; // empty when the arguments were usable
};

// The arguments after the program name.
ParsedOptions ParseOptions(std::span<const std::string_view> arguments);

// One line per option.
std::string Usage(std::string_view program);
