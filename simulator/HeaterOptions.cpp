/*
 * Turns the command line into a HeaterOptions and builds the matching help text, both from one
 * table. Each row pairs an option's name with a setter that checks the option's text, stores it
 * and returns false when it is unusable. ParseOptions walks the arguments once from left to right,
 * stops at the first problem with a message in error, and checks the choice of line only after the
 * walk. Options ahead of a problem have been applied by then, so look at error before using the
 * rest.
 */
#include "simulator/HeaterOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

// True only if the whole text is a number. from_chars stops at the first character it cannot use,
// so "20ms" yields 20 but stops short of the end and is refused, as is empty text. After such a
// partial match number has already been overwritten.
template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc{} && stop == end;
}

// The member pointer is a template argument, so each field gets its own plain function, which fits
// the function pointer in Option.
template <std::string HeaterOptions::*Member>
bool SetText(HeaterOptions& options, std::string_view text) {
    options.*Member = std::string(text);
    return !text.empty();
}

template <double FaultSettings::*Member>
bool SetChance(HeaterOptions& options, std::string_view text) {
    double chance = -1;
    // Both ends are allowed. A refused 1.5 leaves the setting as it was, because it only reached
    // the local.
    if (!ParseNumber(text, chance) || chance < 0 || chance > 1) return false;
    options.faults.*Member = chance;
    return true;
}

template <bool FaultSettings::*Member> bool SetFlag(HeaterOptions& options, std::string_view) {
    options.faults.*Member = true;
    return true;
}

bool SetSeed(HeaterOptions& options, std::string_view text) {
    return ParseNumber(text, options.faults.seed);
}

bool SetTurnaround(HeaterOptions& options, std::string_view text) {
    unsigned milliseconds = 0;
    // Parsing into an unsigned refuses a minus sign; 10000 itself still passes.
    if (!ParseNumber(text, milliseconds) || milliseconds > 10'000) return false;
    options.faults.turnaround = std::chrono::milliseconds(milliseconds);
    return true;
}

// CODE:N, the code in hex (0x36) or decimal.
bool SetUnanswered(HeaterOptions& options, std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view code = text.substr(0, colon);
    int base = 10;
    // from_chars does not accept a 0x prefix, so it is cut off and the base switched: 0x36:2 is
    // read as 36 in base 16, giving code 54 and 2 times. Without the prefix, 36:2 means decimal
    // 36.
    if (code.starts_with("0x") || code.starts_with("0X")) {
        code.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    int times = 0;
    const auto* end = code.data() + code.size();
    const auto [stop, error] = std::from_chars(code.data(), end, value, base);
    if (error != std::errc{} || stop != end || code.empty() || value > 0xFF) return false;
    if (!ParseNumber(text.substr(colon + 1), times) || times < 1) return false;
    options.faults.unanswered = static_cast<std::uint8_t>(value);
    options.faults.unansweredTimes = times;
    return true;
}

bool SetHelp(HeaterOptions& options, std::string_view) {
    options.help = true;
    return true;
}

struct Option {
    std::string_view name;
    std::string_view argument; // empty for a switch
    std::string_view help;
    bool (*apply)(HeaterOptions&, std::string_view);
};

// Parsing and help both read these rows, so a new row is enough for both, and the help keeps this
// order. The argument column also decides whether the next argument is consumed.
constexpr Option OptionTable[] = {
    {"--link", "PATH", "serve on a new pseudo-terminal, with PATH a symbolic link to it",
     SetText<&HeaterOptions::link>},
    {"--device", "PATH", "serve a serial device instead (raw, 9600 8N1)",
     SetText<&HeaterOptions::device>},
    {"--state", "FILE", "keep the settings SaveSettings stores in FILE",
     SetText<&HeaterOptions::stateFile>},
    {"--trace", "FILE", "write one line per request to FILE: ms since start, command, value",
     SetText<&HeaterOptions::traceFile>},
    {"--silent", "", "carry out requests but never answer", SetFlag<&FaultSettings::silent>},
    {"--drop", "P", "leave out a reply with chance P (0..1)", SetChance<&FaultSettings::drop>},
    {"--corrupt", "P", "spoil the checksum of a reply with chance P",
     SetChance<&FaultSettings::corrupt>},
    {"--wrong-command", "P", "name the neighbouring command in a reply with chance P",
     SetChance<&FaultSettings::wrongCommand>},
    {"--split", "P", "send a reply in two writes 20 ms apart with chance P",
     SetChance<&FaultSettings::split>},
    {"--late", "P", "send a reply 400 ms late with chance P", SetChance<&FaultSettings::late>},
    {"--cr-in-value", "P", "put 0x0D into the value bytes of a reply with chance P",
     SetChance<&FaultSettings::crInValue>},
    {"--garbage", "P", "send random bytes before a reply with chance P",
     SetChance<&FaultSettings::garbage>},
    {"--unanswered", "CODE:N", "leave the next N requests of command CODE (0x36 or 54) unanswered",
     SetUnanswered},
    {"--seed", "N", "start the fault generator from N (default 1)", SetSeed},
    {"--paced", "", "send replies byte by byte at the 9600-baud rate",
     SetFlag<&FaultSettings::paced>},
    {"--turnaround", "MS", "wait MS milliseconds before each reply", SetTurnaround},
    {"--help", "", "show this list", SetHelp},
};

} // namespace

ParsedOptions ParseOptions(std::span<const std::string_view> arguments) {
    ParsedOptions parsed;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const auto* option =
            std::find_if(std::begin(OptionTable), std::end(OptionTable),
                         [&](const Option& entry) { return entry.name == *argument; });
        // Names must match in full, so "--link=PATH" is unknown.
        if (option == std::end(OptionTable)) {
            parsed.error = "unknown option " + std::string(*argument);
            return parsed;
        }
        std::string_view value;
        if (!option->argument.empty()) {
            if (std::next(argument) == arguments.end()) {
                parsed.error =
                    std::string(option->name) + " needs " + std::string(option->argument);
                return parsed;
            }
            // Moves the loop's own iterator, so the value is not looked up as an option next, even
            // if it starts with dashes.
            value = *++argument;
        }
        if (!option->apply(parsed.options, value)) {
            parsed.error = "unusable " + std::string(option->name) + " " + std::string(value);
            return parsed;
        }
    }
    const HeaterOptions& options = parsed.options;
    // The two sides are equal when both paths or neither were given. Asking for help needs no
    // line.
    if (!options.help && options.link.empty() == options.device.empty())
        parsed.error = "give either --link or --device";
    return parsed;
}

std::string Usage(std::string_view program) {
    std::string usage =
        "usage: " + std::string(program) + " (--link PATH | --device PATH) [options]\n";
    for (const Option& option : OptionTable) {
        std::string left = "  " + std::string(option.name);
        if (!option.argument.empty()) left += " " + std::string(option.argument);
        // Pads to column 22 but keeps at least one space: "  --unanswered CODE:N" has 21
        // characters and just fits.
        left.resize(std::max<std::size_t>(left.size() + 1, 22), ' ');
        usage += left + std::string(option.help) + "\n";
    }
    return usage;
}
