/*
 * Carries a byte stream over one TCP connection, with waits that can be cut short. Connecting and
 * reading sleep on the same pair of events, stop and network, so a call to Stop ends either.
 * Create makes both events, ConnectTo ties the network event to a fresh non-blocking socket, and
 * from then on WaitReadable sleeps until something happens and Receive picks up what has arrived.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "link/StreamSocket.h"

namespace {

// Winsock is started once for the program and left running until it ends.
bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

class WinsockStreamSocket final : public StreamSocket {
public:
    WinsockStreamSocket(HANDLE stop, WSAEVENT network) : stop_(stop), network_(network) {}

    // Closes the socket and both events, which the object owns, so no thread may still be waiting
    // on them by then.
    ~WinsockStreamSocket() override {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        ::WSACloseEvent(network_);
        ::CloseHandle(stop_);
    }

    Wait WaitReadable() override {
        const HANDLE events[] = {stop_, network_};
        const DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // With both events signalled the wait reports the lowest index, so a stop wins over
        // incoming data.
        if (woke == WAIT_OBJECT_0) return Wait::Stopped;
        if (woke != WAIT_OBJECT_0 + 1) return Wait::Failed;
        // Resets the event; a read or a close is then found by the next receive.
        WSANETWORKEVENTS happened{};
        ::WSAEnumNetworkEvents(socket_, network_, &happened);
        return Wait::Ready;
    }

    long Receive(std::span<std::uint8_t> buffer) override {
        const int count = ::recv(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        if (count > 0) return count;
        // Nothing to read yet gives 0, which is no failure; an orderly close by the peer, where
        // recv itself returns 0, becomes -1 just as an error does.
        if (count == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return 0;
        return -1;
    }

    void Send(std::span<const std::uint8_t> bytes) override {
        ::send(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }

    void Stop() override { ::SetEvent(stop_); }

    void WaitForStop() override { ::WaitForSingleObject(stop_, INFINITE); }

private:
    Wait ConnectTo(const SocketAddress& address, Clock::time_point deadline) override {
        const SOCKET socket = ::WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket == INVALID_SOCKET) return Wait::Failed;
        // The old socket is dropped only once its successor exists, so a failed creation leaves it
        // in place.
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = socket;
        // Also makes the socket non-blocking.
        if (::WSAEventSelect(socket, network_, FD_CONNECT | FD_READ | FD_CLOSE) != 0) return Wait::Failed;
        const auto* at = reinterpret_cast<const sockaddr*>(address.bytes.data());
        if (::connect(socket, at, static_cast<int>(address.bytes.size())) != 0) {
            if (::WSAGetLastError() != WSAEWOULDBLOCK) return Wait::Failed;
            for (;;) {
                // Worked out afresh each round, so wake-ups for other events cannot stretch the
                // deadline. Fractions are cut off: 0.7 ms left counts as 0 and fails.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) return Wait::Failed;
                const HANDLE events[] = {stop_, network_};
                const DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(left.count()));
                if (woke == WAIT_OBJECT_0) return Wait::Stopped;
                if (woke != WAIT_OBJECT_0 + 1) return Wait::Failed;
                WSANETWORKEVENTS happened{};
                if (::WSAEnumNetworkEvents(socket, network_, &happened) != 0) return Wait::Failed;
                if (!(happened.lNetworkEvents & FD_CONNECT)) continue;
                // FD_CONNECT is reported for a refused connection too; its error code tells the
                // two apart.
                if (happened.iErrorCode[FD_CONNECT_BIT] != 0) return Wait::Failed;
                break;
            }
        }
        const BOOL on = TRUE;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        return Wait::Ready;
    }

    HANDLE stop_;
    WSAEVENT network_;
    SOCKET socket_ = INVALID_SOCKET;
};

} // namespace

std::unique_ptr<StreamSocket> StreamSocket::Create() {
    if (!WinsockStarted()) return nullptr;
    // Manual reset, so one Stop releases every wait on it and also holds for later ones; nothing
    // here resets it.
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop) return nullptr;
    const WSAEVENT network = ::WSACreateEvent();
    if (network == WSA_INVALID_EVENT) {
        ::CloseHandle(stop);
        return nullptr;
    }
    return std::make_unique<WinsockStreamSocket>(stop, network);
}
