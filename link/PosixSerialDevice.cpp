/*
 * Drives a serial port through POSIX calls, opened exclusively and read by polling. Each device
 * has a pipe of its own for stopping: RequestStop writes a byte, and the reader polls the pipe's
 * other end, together with the port while it reads. That byte is never taken out, so a stop is
 * final and later waits return at once. OpenSerialDevice and ProbeAccess share OpenExclusive, and
 * a failed open leaves its reason in errno.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "link/PortAccess.h"
#include "link/PortUnit.h"
#include "link/RawLine.h"
#include "link/SerialDevice.h"

namespace {

// Exclusive in two ways: TIOCEXCL refuses later opens by anyone but root, flock refuses root too.
int OpenExclusive(const std::string& path) {
    // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may overwrite errno, which ProbeAccess reads to tell a busy port
        // from a denied one.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

void CloseExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// What the device made of the settings is not examined: one that refuses some may still carry
// the frames, and where it does not, the replies that fail to come say so.
void ApplyLineSettings(int fd) {
    ApplyRawLine(fd);
    // Pseudo-terminals have no modem lines; a failure here is expected there.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
}

class PosixSerialDevice final : public SerialDevice {
public:
    // Takes over all three descriptors; the destructor closes them.
    PosixSerialDevice(int fd, int wakeRead, int wakeWrite)
        : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

    ~PosixSerialDevice() override {
        CloseExclusive(fd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    ReadResult WaitAndRead(std::span<std::uint8_t> buffer) override {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return {Status::Failed, 0};
            }
            // Looked at before the data, so a steady stream cannot hold up a stop.
            if (fds[1].revents != 0) return {Status::Stopped, 0};
            // Comes before the hang-up test, so bytes still queued on a lost device are read
            // first.
            if (fds[0].revents & POLLIN) {
                const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
                if (count > 0) return {Status::Data, static_cast<std::size_t>(count)};
                // Nothing to read after all, or a signal: poll again. A count of 0 falls through
                // and ends as a failure.
                if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                return {Status::Failed, 0};
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return {Status::Failed, 0};
        }
    }

    void WaitForStop() override {
        pollfd wake{wakeRead_, POLLIN, 0};
        while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
        }
    }

    void Write(std::span<const std::uint8_t> bytes) override {
        [[maybe_unused]] const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    }

    void RequestStop() override {
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &stop, 1);
    }

private:
    int fd_;
    int wakeRead_;
    int wakeWrite_;
};

} // namespace

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& name) {
    const int fd = OpenExclusive(name);
    if (fd < 0) return nullptr;
    int wake[2];
    if (::pipe(wake) != 0) {
        // No device object owns the descriptor yet, so it has to be released here.
        CloseExclusive(fd);
        return nullptr;
    }
    for (int end : wake) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ApplyLineSettings(fd);
    return std::make_unique<PosixSerialDevice>(fd, wake[0], wake[1]);
}

PortAccess ProbeAccess(const std::string& path) {
    const int fd = OpenExclusive(path);
    if (fd < 0) return AccessFromError(errno);
    CloseExclusive(fd);
    return PortAccess::Free;
}

bool CanOpenDeviceExclusively(const std::string& name) { return ProbeAccess(name) == PortAccess::Free; }
