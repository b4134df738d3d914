// The platform's TCP socket as the network port uses it, POSIX or Winsock: it connects with a
// time-out, reads and writes without blocking, and every wait in it ends at Stop(). It only
// connects; it never listens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One address a host name resolved to, as the platform's socket calls take it.
struct SocketAddress {
    int family = 0;
    std::vector<std::uint8_t> bytes; // a sockaddr of that family
};

class StreamSocket {
public:
    enum class Wait { Ready, Stopped, Failed };

    // The host's addresses for TCP, in the order the system prefers; none when it has none. Blocks
    // for as long as the system's resolver takes. On Windows only once a socket has been created,
    // which starts Winsock.
    static std::vector<SocketAddress> Resolve(const std::string& host, std::uint16_t port);

    // Null when the platform gives no socket or wake-up.
    static std::unique_ptr<StreamSocket> Create();
    virtual ~StreamSocket() = default;

    // Connects to the first of the addresses that takes the connection, all within `timeout`.
    Wait Connect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds timeout);
    // Until bytes or the end of the connection can be read.
    virtual Wait WaitReadable() = 0;
    // Bytes read; 0 when none are there yet; negative when the connection has ended or failed.
    virtual long Receive(std::span<std::uint8_t> buffer) = 0;
    // Never waits: what the connection does not take at once is lost, as on a stalled line.
    virtual void Send(std::span<const std::uint8_t> bytes) = 0;
    // Thread-safe: ends the current and every later wait with Stopped.
    virtual void Stop() = 0;
    virtual void WaitForStop() = 0;

protected:
    using Clock = std::chrono::steady_clock;
    // One address: Failed lets the next be tried.
    virtual Wait ConnectTo(const SocketAddress& address, Clock::time_point deadline) = 0;
};
