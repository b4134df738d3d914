/*
 * Turns a host name into socket addresses and tries them in turn against one shared deadline,
 * leaving each single attempt to the platform's ConnectTo.
 */
#include "link/StreamSocket.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

std::vector<SocketAddress> StreamSocket::Resolve(const std::string& host, std::uint16_t port) {
    std::vector<SocketAddress> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return addresses;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(at->ai_addr);
        // Copied out, because freeaddrinfo releases the sockaddr that ai_addr points to.
        addresses.push_back({at->ai_family, {bytes, bytes + at->ai_addrlen}});
    }
    ::freeaddrinfo(found);
    return addresses;
}

StreamSocket::Wait StreamSocket::Connect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds timeout) {
    // Fixed once for the whole list: if the first address uses 3 s of a 5 s timeout, the rest
    // share 2 s.
    const auto deadline = Clock::now() + timeout;
    // Stopped also leaves the loop, so a stop request does not lead to another attempt.
    for (const SocketAddress& address : addresses)
        if (const Wait outcome = ConnectTo(address, deadline); outcome != Wait::Failed) return outcome;
    // Also the result for an empty list, such as Resolve returns when the lookup fails.
    return Wait::Failed;
}
