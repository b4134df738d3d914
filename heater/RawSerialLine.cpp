/*
 * Opens a serial device for raw bytes both ways at 9600 baud, eight data bits, no parity and one
 * stop bit, and returns a non-blocking descriptor the caller must close, or -1 with errno from the
 * step that failed.
 */
#include "RawSerialLine.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool Configure(int fd) {
    if (::ioctl(fd, TIOCEXCL) != 0) return false;
    termios line{};
    if (::tcgetattr(fd, &line) != 0) return false;
    ::cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (::cfsetispeed(&line, B9600) != 0 || ::cfsetospeed(&line, B9600) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

} // namespace

int OpenRawSerialLine(const std::string& path) {
    // Non-blocking, so a line without carrier does not hold up the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!Configure(fd)) {
        // close() may change errno, so the cause is kept across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}
