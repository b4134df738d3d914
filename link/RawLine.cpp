#include "link/RawLine.h"

#include <termios.h>

#include <cerrno>

bool ApplyRawLine(int fd) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0) return false;
    // Also 8 data bits without parity, and no parity marks, which would double every 0xFF.
    ::cfmakeraw(&line);
    ::cfsetispeed(&line, B9600);
    ::cfsetospeed(&line, B9600);
    line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
    // A close hangs up (drops DTR and RTS), also on a device that would not lower them while open.
    line.c_cflag |= CLOCAL | CREAD | HUPCL;
    // A damaged byte is passed on as it came, so the frame keeps its length and fails its check.
    line.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK | IGNPAR);
    if (::tcsetattr(fd, TCSANOW, &line) != 0) return false;

    // tcsetattr succeeds when any one setting took, so the ones that matter are read back.
    constexpr tcflag_t Framing = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    constexpr tcflag_t Handshake = IXON | IXOFF | IXANY;
    termios took{};
    if (::tcgetattr(fd, &took) != 0) return false;
    if (::cfgetispeed(&took) == B9600 && ::cfgetospeed(&took) == B9600 &&
        (took.c_cflag & Framing) == (line.c_cflag & Framing) && (took.c_iflag & Handshake) == 0)
        return true;
    errno = EINVAL;
    return false;
}
