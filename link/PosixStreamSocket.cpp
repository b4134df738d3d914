#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "link/StreamSocket.h"

namespace {

// A connection whose peer stops taking bytes is given up after this long, instead of the system's
// quarter of an hour of retransmissions; the panel writes at least once a second.
constexpr unsigned UnacknowledgedMs = 5000;

class PosixStreamSocket final : public StreamSocket {
public:
    PosixStreamSocket(int wakeRead, int wakeWrite) : wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

    ~PosixStreamSocket() override {
        if (fd_ >= 0) ::close(fd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    Wait WaitReadable() override { return Await(POLLIN, -1); }

    long Receive(std::span<std::uint8_t> buffer) override {
        const ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (count > 0) return static_cast<long>(count);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        return -1;
    }

    void Send(std::span<const std::uint8_t> bytes) override {
        [[maybe_unused]] const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void Stop() override {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &stop, 1);
    }

    void WaitForStop() override {
        pollfd wake{wakeRead_, POLLIN, 0};
        while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
    }

private:
    Wait ConnectTo(const SocketAddress& address, Clock::time_point deadline) override {
        const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) return Wait::Failed;
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        const auto* at = reinterpret_cast<const sockaddr*>(address.bytes.data());
        if (::connect(fd, at, static_cast<socklen_t>(address.bytes.size())) != 0) {
            if (errno != EINPROGRESS) return Wait::Failed;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return Wait::Failed;
            const Wait writable = Await(POLLOUT, static_cast<int>(left.count()));
            if (writable != Wait::Ready) return writable;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Wait::Failed;
        }
        // A request is six bytes that must go out at once, not wait to be joined by more.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#if defined(TCP_USER_TIMEOUT)
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &UnacknowledgedMs, sizeof UnacknowledgedMs);
#endif
        return Wait::Ready;
    }

    // A time-out counts as a failure: only the connect waits with one.
    Wait Await(short events, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd fds[2] = {{fd_, events, 0}, {wakeRead_, POLLIN, 0}};
            int left = timeoutMs;
            if (timeoutMs >= 0)
                left = static_cast<int>(std::max<long long>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            const int woke = ::poll(fds, 2, left);
            if (woke < 0 && errno == EINTR) continue;
            if (woke <= 0) return Wait::Failed;
            if (fds[1].revents != 0) return Wait::Stopped;
            // A hang-up or an error is read, or found by the connect's SO_ERROR, as the end it is.
            return Wait::Ready;
        }
    }

    int fd_ = -1;
    int wakeRead_;
    int wakeWrite_;
};

} // namespace

std::unique_ptr<StreamSocket> StreamSocket::Create() {
    int wake[2];
    if (::pipe(wake) != 0) return nullptr;
    for (int end : wake) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    return std::make_unique<PosixStreamSocket>(wake[0], wake[1]);
}
