#include "link/Telnet.h"

using namespace Telnet;

namespace {

bool WantOurs(std::uint8_t option) { return option == Binary || option == SuppressGoAhead || option == ComPortOption; }
bool WantTheirs(std::uint8_t option) { return option == Binary || option == SuppressGoAhead; }

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void Say(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    for (const std::uint8_t byte : {Iac, verb, option}) out.push_back(byte);
}

void SubNegotiate(std::vector<std::uint8_t>& out, std::uint8_t command, std::span<const std::uint8_t> value) {
    Append(out, std::array{Iac, Sb, ComPortOption, command});
    Append(out, TelnetEscape(value));
    Append(out, std::array{Iac, Se});
}

// 9600 8N1 without flow control, DTR and RTS inactive, as on a serial port. Not waited for: a
// server in front of a pseudo-terminal never confirms the control lines.
void SetLine(std::vector<std::uint8_t>& out) {
    constexpr std::uint8_t baud9600[] = {0x00, 0x00, 0x25, 0x80};
    SubNegotiate(out, SetBaudRate, baud9600);
    SubNegotiate(out, SetDataSize, std::array<std::uint8_t, 1>{8});
    SubNegotiate(out, SetParity, std::array<std::uint8_t, 1>{NoParity});
    SubNegotiate(out, SetStopSize, std::array<std::uint8_t, 1>{OneStopBit});
    for (const std::uint8_t control : {NoFlowControl, NoInboundFlowControl, DtrOff, RtsOff})
        SubNegotiate(out, SetControl, std::array<std::uint8_t, 1>{control});
}

} // namespace

std::vector<std::uint8_t> TelnetEscape(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> escaped;
    escaped.reserve(bytes.size() + 2);
    for (const std::uint8_t byte : bytes) {
        escaped.push_back(byte);
        if (byte == Iac) escaped.push_back(Iac);
    }
    return escaped;
}

std::vector<std::uint8_t> TelnetSession::Opening() {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t option : {Binary, SuppressGoAhead, ComPortOption}) {
        ours_[option] = Side::Asked;
        Say(out, Will, option);
    }
    for (const std::uint8_t option : {Binary, SuppressGoAhead}) {
        theirs_[option] = Side::Asked;
        Say(out, Do, option);
    }
    return out;
}

std::size_t TelnetSession::Decode(std::span<std::uint8_t> bytes, std::vector<std::uint8_t>& answers) {
    std::size_t kept = 0;
    for (const std::uint8_t byte : bytes) {
        switch (parse_) {
        case Parse::Data:
            if (byte == Iac) parse_ = Parse::Command;
            else bytes[kept++] = byte;
            break;
        case Parse::Command:
            parse_ = Parse::Data;
            if (byte == Iac) bytes[kept++] = byte;
            else if (byte == Sb) parse_ = Parse::Sub;
            else if (byte >= Will) {
                verb_ = byte;
                parse_ = Parse::Option;
            }
            // Any other command (NOP, GA, DM, a stray SE...) carries nothing of the line.
            break;
        case Parse::Option:
            Negotiate(verb_, byte, answers);
            parse_ = Parse::Data;
            break;
        case Parse::Sub:
            // The server's notifications and answers are not waited for, so their contents go unread.
            if (byte == Iac) parse_ = Parse::SubCommand;
            break;
        case Parse::SubCommand:
            // A doubled 0xFF is part of the value; anything else after IAC ends it.
            parse_ = byte == Iac ? Parse::Sub : Parse::Data;
            break;
        }
    }
    return kept;
}

// One side's answer to a request that it turn an option on or off, given only where its state
// changes, so two sides that both insist never loop; true when the option came on just now.
bool TelnetSession::Settle(bool turnOn, bool wanted, std::uint8_t agree, std::uint8_t refuse, std::uint8_t option,
                           Side& side, std::vector<std::uint8_t>& answers) {
    if (!turnOn) {
        if (side == Side::On) Say(answers, refuse, option);
        side = Side::Off;
        return false;
    }
    if (!wanted) {
        Say(answers, refuse, option);
        return false;
    }
    if (side == Side::On) return false;
    if (side == Side::Off) Say(answers, agree, option);
    side = Side::On;
    return true;
}

void TelnetSession::Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& answers) {
    if (verb == Do || verb == Dont) {
        if (Settle(verb == Do, WantOurs(option), Will, Wont, option, ours_[option], answers) && option == ComPortOption)
            SetLine(answers);
    } else {
        Settle(verb == Will, WantTheirs(option), Do, Dont, option, theirs_[option], answers);
    }
}
