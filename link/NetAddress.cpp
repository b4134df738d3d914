/*
 * Reads a network name from left to right: scheme, host, then port. ReadNetAddress stops at the
 * first thing it cannot accept and returns through Refused, so a reading carries either an address
 * or a refusal text. Bracketed and plain hosts are cut apart differently, then meet in the same
 * checks of host length and port. Nothing is resolved or connected here; only the spelling is
 * judged.
 */
#include "link/NetAddress.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view SchemeMark = "://";
constexpr std::size_t MaxHostLength = 253;

bool HostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool Ipv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

NetAddressReading Refused(std::string_view name, std::string_view why) {
    return {std::nullopt, "Мрежовият адрес „" + std::string(name) + "“ не е верен: " + std::string(why) +
                              ". Пример: tcp://192.168.1.50:2000 или rfc2217://pechka.local:2001."};
}

// Digits alone, five at most, keep the number at 99999 or less, so from_chars cannot overflow or
// stop halfway and its result needs no check. Leading zeros pass: "00080" is port 80.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    if (number < 1 || number > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

} // namespace

bool IsNetworkName(std::string_view name) { return name.find(SchemeMark) != std::string_view::npos; }

NetAddressReading ReadNetAddress(std::string_view name) {
    const auto mark = name.find(SchemeMark);
    if (mark == std::string_view::npos) return Refused(name, "липсва видът на връзката (tcp:// или rfc2217://)");
    const std::string_view scheme = name.substr(0, mark);
    NetAddress address;
    if (scheme == "tcp") address.carrier = NetAddress::Carrier::RawTcp;
    else if (scheme == "rfc2217") address.carrier = NetAddress::Carrier::Rfc2217;
    else return Refused(name, "панелът познава само връзките tcp:// и rfc2217://");

    const std::string_view rest = name.substr(mark + SchemeMark.size());
    std::string_view host;
    std::string_view afterHost;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return Refused(name, "липсва затварящата скоба ] на IPv6 адреса");
        host = rest.substr(1, close - 1);
        if (host.find(':') == std::string_view::npos || !std::ranges::all_of(host, Ipv6Char))
            return Refused(name, "в скобите трябва да стои IPv6 адрес");
        afterHost = rest.substr(close + 1);
    } else {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos) return Refused(name, "липсва портът след двоеточие");
        // A second colon suggests an IPv6 address without brackets, where the port could not be
        // told from the last group.
        if (rest.find(':', colon + 1) != std::string_view::npos)
            return Refused(name, "IPv6 адресът се пише в квадратни скоби, например rfc2217://[::1]:2001");
        host = rest.substr(0, colon);
        // Keeps its colon, as the bracketed branch does, so one check below serves both.
        afterHost = rest.substr(colon);
        if (!std::ranges::all_of(host, HostNameChar)) return Refused(name, "името на хоста съдържа недопустими знаци");
    }
    if (host.empty()) return Refused(name, "липсва хостът");
    if (host.size() > MaxHostLength) return Refused(name, "името на хоста е твърде дълго");
    // Catches text or nothing after the bracket, such as "[::1]2001".
    if (!afterHost.starts_with(':')) return Refused(name, "липсва портът след двоеточие");
    const auto port = PortNumber(afterHost.substr(1));
    if (!port) return Refused(name, "портът трябва да е число от 1 до 65535");
    address.host = host;
    address.port = *port;
    return {address, {}};
}
