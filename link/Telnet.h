// Telnet as an RFC 2217 server speaks it: the line's bytes with each 0xFF doubled, and between them
// commands and option negotiation that are never the line's. The panel asks for binary
// transmission and the COM-port option, allows suppressing go-ahead, refuses every other option,
// and once the server takes the COM-port option sets the line as the serial ports are set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Telnet {
constexpr std::uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr std::uint8_t Binary = 0, SuppressGoAhead = 3, ComPortOption = 44;
// COM-port option commands, client to server (RFC 2217).
constexpr std::uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5;
constexpr std::uint8_t NoParity = 1, OneStopBit = 1;
constexpr std::uint8_t NoFlowControl = 1, DtrOff = 9, RtsOff = 12, NoInboundFlowControl = 14;
} // namespace Telnet

// The line's bytes as telnet carries them: each 0xFF doubled.
std::vector<std::uint8_t> TelnetEscape(std::span<const std::uint8_t> bytes);

// One connection's telnet state, the panel's side of it.
class TelnetSession {
public:
    // What the panel says first: the options it asks for.
    std::vector<std::uint8_t> Opening();
    // Takes the bytes received and leaves the line's bytes among them at their front, returning
    // how many; what the server's negotiation is owed is appended to `answers`. The state carries
    // over between calls, so a command may be split anywhere.
    std::size_t Decode(std::span<std::uint8_t> bytes, std::vector<std::uint8_t>& answers);

private:
    enum class Parse { Data, Command, Option, Sub, SubCommand };
    // Either side of one option: not on, asked for and not yet answered, on.
    enum class Side : std::uint8_t { Off, Asked, On };

    void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& answers);
    static bool Settle(bool turnOn, bool wanted, std::uint8_t agree, std::uint8_t refuse, std::uint8_t option,
                       Side& side, std::vector<std::uint8_t>& answers);

    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    std::array<Side, 256> ours_{};   // what the panel does (WILL/WONT)
    std::array<Side, 256> theirs_{}; // what the server does (DO/DONT)
};
