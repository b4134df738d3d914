// A TCP server in the test, on 127.0.0.1 at a port of its own, for the network port's tests: it
// takes one connection at a time, the latest, and keeps what it is sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A socket listening on 127.0.0.1 at a port the system picks; fd -1 when it gives none.
struct LoopbackListener {
    int fd = -1;
    sockaddr_in address{};
    std::uint16_t Port() const { return ntohs(address.sin_port); }
};

inline LoopbackListener ListenOnLoopback(int backlog) {
    LoopbackListener listener;
    listener.address.sin_family = AF_INET;
    listener.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof listener.address;
    auto* address = reinterpret_cast<sockaddr*>(&listener.address);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return listener;
    if (::bind(fd, address, size) != 0 || ::listen(fd, backlog) != 0 || ::getsockname(fd, address, &size) != 0) {
        ::close(fd);
        return listener;
    }
    listener.fd = fd;
    return listener;
}

class TinyTcpServer {
public:
    static constexpr std::chrono::seconds Generous{10};

    TinyTcpServer() : TinyTcpServer(false) {}
    // With `hangUpAtOnce`, every connection is ended as soon as it is taken.
    explicit TinyTcpServer(bool hangUpAtOnce) : hangUpAtOnce_(hangUpAtOnce) {
        const LoopbackListener listener = ListenOnLoopback(4);
        listener_ = listener.fd;
        if (listener_ < 0) return;
        port_ = listener.Port();
        ::pipe(wake_);
        thread_ = std::thread([this] { Serve(); });
    }

    ~TinyTcpServer() {
        if (thread_.joinable()) {
            [[maybe_unused]] const auto woken = ::write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, connection_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }

    std::uint16_t Port() const { return port_; }

    // Sends on the connection that stands, once one does.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        std::unique_lock lock(mutex_);
        // The panel's end may have closed before this thread has read the close.
        const auto standing = [this] {
            pollfd peer{connection_, POLLRDHUP, 0};
            return connection_ >= 0 && !peerClosed_ && ::poll(&peer, 1, 0) == 0;
        };
        if (!changed_.wait_for(lock, Generous, standing)) return false;
        return ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Ends the connection that stands.
    void Hang() {
        std::lock_guard lock(mutex_);
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }

    // What the connection that stands was sent, once at least `count` bytes have come.
    std::vector<std::uint8_t> Received(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, Generous, [&] { return received_.size() >= count; });
        return received_;
    }

    int Connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    void Serve() {
        for (;;) {
            pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {Connection(), POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            if (fds[0].revents) return;
            if (fds[1].revents) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                if (connection_ >= 0) ::close(connection_);
                connection_ = fd;
                peerClosed_ = false;
                if (hangUpAtOnce_) ::shutdown(fd, SHUT_RDWR);
                received_.clear();
                ++connections_;
                changed_.notify_all();
                continue;
            }
            if (fds[2].revents) {
                std::uint8_t buffer[4096];
                const ssize_t count = ::recv(fds[2].fd, buffer, sizeof buffer, 0);
                std::lock_guard lock(mutex_);
                if (count > 0) received_.insert(received_.end(), buffer, buffer + count);
                else peerClosed_ = true;
                changed_.notify_all();
            }
        }
    }

    int Connection() {
        std::lock_guard lock(mutex_);
        return peerClosed_ ? -1 : connection_;
    }

    const bool hangUpAtOnce_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int connection_ = -1;
    bool peerClosed_ = false;
    std::vector<std::uint8_t> received_;
    int connections_ = 0;
};

