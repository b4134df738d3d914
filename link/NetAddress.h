// A heater reached over the network: tcp://HOST:PORT carries the line's bytes as they are (a
// ser2net "tcp" accepter, most Wi-Fi serial bridges), rfc2217://HOST:PORT carries them over telnet
// with the COM-port option. The one reading of such a name, for the port, the command line and
// the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NetAddress {
    enum class Carrier { RawTcp, Rfc2217 };
    Carrier carrier = Carrier::RawTcp;
    std::string host; // a name, an IPv4 address, or an IPv6 address without its brackets
    std::uint16_t port = 0;

    bool operator==(const NetAddress&) const = default;
};

struct NetAddressReading {
    std::optional<NetAddress> address;
    std::string refusal; // in Bulgarian, naming the text given; empty when read
};

// True when the name is meant as a network address (it has a scheme), whether well formed or not.
bool IsNetworkName(std::string_view name);

NetAddressReading ReadNetAddress(std::string_view name);
