/*
 * Creates a pseudo-terminal pair and keeps both ends open. Construction reports failure by leaving
 * the master closed, so a half-made pair never counts as open.
 */
#include "simulator/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The slave can be opened only after grantpt and unlockpt. ptsname may reuse its buffer, hence
    // the copy into slavePath_.
    const char* name = ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 ? ::ptsname(master_) : nullptr;
    if (name) {
        slavePath_ = name;
        heldSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (heldSlave_ < 0) {
        CloseMaster();
        return;
    }
    // Raw from the start, so nothing written before the port is configured gets echoed back.
    termios line{};
    if (::tcgetattr(heldSlave_, &line) == 0) {
        ::cfmakeraw(&line);
        ::tcsetattr(heldSlave_, TCSANOW, &line);
    }
}

PseudoTerminal::~PseudoTerminal() {
    CloseMaster();
    if (heldSlave_ >= 0) ::close(heldSlave_);
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // Lets the destructor call this again without closing a descriptor number that has since been
    // reused.
    master_ = -1;
}

std::size_t PseudoTerminal::UnreadAtTheSlave() const {
    int count = 0;
    if (heldSlave_ < 0 || ::ioctl(heldSlave_, FIONREAD, &count) != 0) return 0;
    return static_cast<std::size_t>(count);
}
