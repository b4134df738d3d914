#include "simulator/RawSerialLine.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/RawLine.h"

int OpenRawSerialLine(const std::string& path) {
    // Non-blocking, so a line without carrier does not hold up the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::ioctl(fd, TIOCEXCL) != 0 || !ApplyRawLine(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}
