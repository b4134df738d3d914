#include "simulator/HeaterServer.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <poll.h>
#include <unistd.h>

namespace {

// A line that fails (a device unplugged, a pty with its last user gone) is retried this much later
// instead of being polled in a tight loop.
constexpr std::chrono::milliseconds RetryPause{200};

// To the microsecond: paced bytes are about a millisecond apart.
timespec Timeout(std::chrono::steady_clock::duration wait) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return {static_cast<time_t>(nanoseconds / 1'000'000'000),
            static_cast<long>(nanoseconds % 1'000'000'000)};
}

void AddFlags(int fd, int flags) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flags);
}

} // namespace

HeaterServer::HeaterServer(int fd, HeaterServerOptions options)
    : fd_(fd), heater_(std::move(options)) {
    int wake[2];
    if (::pipe(wake) != 0) throw std::system_error(errno, std::generic_category(), "wake-up pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    for (int end : wake) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        AddFlags(end, O_NONBLOCK);
    }
    AddFlags(fd_, O_NONBLOCK);
    thread_ = std::thread([this] { Serve(); });
}

HeaterServer::HeaterServer(std::unique_ptr<PseudoTerminal> line, HeaterServerOptions options)
    : HeaterServer(line->MasterFd(), std::move(options)) {
    line_ = std::move(line);
}

HeaterServer::~HeaterServer() {
    Stop();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void HeaterServer::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const std::uint8_t wake = 1;
    // Only a full pipe refuses, and then a wake-up is already waiting.
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &wake, 1);
    thread_.join();
}

const std::string& HeaterServer::SlavePath() const {
    static const std::string none;
    return line_ ? line_->SlavePath() : none;
}

void HeaterServer::Serve() {
#if defined(__linux__)
    // Paced bytes are due about a millisecond apart; the default 50 us slack would drift them.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
    while (!stopping_) {
        const auto now = Clock::now();
        WriteDue(now);
        const short lineEvents = Wait(now);
        if (lineEvents & POLLIN)
            ReadRequests();
        else if (lineEvents != 0)
            RestLine();
    }
}

short HeaterServer::Wait(Clock::time_point now) {
    const bool lineUp = now >= lineBackAt_;
    auto wakeAt = heater_.NextDue().value_or(Clock::time_point::max());
    if (!lineUp) wakeAt = std::min(wakeAt, lineBackAt_);
    const bool unbounded = wakeAt == Clock::time_point::max();
    const timespec timeout = unbounded ? timespec{} : Timeout(wakeAt - now);

    std::array<pollfd, 2> fds{{{wakeRead_, POLLIN, 0}, {lineUp ? fd_ : -1, POLLIN, 0}}};
    if (::ppoll(fds.data(), fds.size(), unbounded ? nullptr : &timeout, nullptr) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(RetryPause);
        return 0;
    }
    if (fds[0].revents != 0) {
        DrainWakeUps();
        return 0;
    }
    return fds[1].revents;
}

void HeaterServer::DrainWakeUps() {
    std::array<std::uint8_t, 256> buffer{};
    while (::read(wakeRead_, buffer.data(), buffer.size()) > 0) {
    }
}

void HeaterServer::ReadRequests() {
    std::array<std::uint8_t, 256> buffer{};
    const auto count = ::read(fd_, buffer.data(), buffer.size());
    if (count > 0)
        heater_.Take(std::span(buffer).first(static_cast<std::size_t>(count)));
    else if (count == 0 || (errno != EAGAIN && errno != EINTR))
        RestLine();
}

void HeaterServer::RestLine() {
    lineBackAt_ = Clock::now() + RetryPause;
}

void HeaterServer::WriteDue(Clock::time_point now) {
    for (const auto& bytes : heater_.TakeDue(now)) {
        // What the line refuses is lost, as on a loose cable; the panel's time-out copes.
        [[maybe_unused]] const auto written = ::write(fd_, bytes.data(), bytes.size());
    }
}
