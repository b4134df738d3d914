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

class StreamSocket {
public:
    enum class Wait { Ready, Stopped, Failed };

    // Null when the platform gives no socket or wake-up.
    static std::unique_ptr<StreamSocket> Create();
    virtual ~StreamSocket() = default;

    // Resolves the host and connects to the first of its addresses that takes the connection, all
    // within `timeout`.
    virtual Wait Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) = 0;
    // Until bytes or the end of the connection can be read.
    virtual Wait WaitReadable() = 0;
    // Bytes read; 0 when none are there yet; negative when the connection has ended or failed.
    virtual long Receive(std::span<std::uint8_t> buffer) = 0;
    // Never waits: what the connection does not take at once is lost, as on a stalled line.
    virtual void Send(std::span<const std::uint8_t> bytes) = 0;
    // Thread-safe: ends the current and every later wait with Stopped.
    virtual void Stop() = 0;
    virtual void WaitForStop() = 0;
};
