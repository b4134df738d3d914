// The raw line both ends of the serial line set up, read back from the pseudo-terminal it was
// applied to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "link/RawLine.h"
#include "link/SerialDevice.h"
#include "simulator/PseudoTerminal.h"
#include "simulator/RawSerialLine.h"

namespace {

// One more user of a pseudo-terminal's slave, to set and read the line's settings.
class SlaveUser {
public:
    explicit SlaveUser(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SlaveUser() {
        if (fd_ >= 0) ::close(fd_);
    }
    SlaveUser(const SlaveUser&) = delete;
    SlaveUser& operator=(const SlaveUser&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_;
};

// Unlike the raw line in every setting a pseudo-terminal keeps, so each one read back afterwards
// was made by the set-up.
void Scramble(int fd) {
    termios line{};
    ASSERT_EQ(::tcgetattr(fd, &line), 0);
    ::cfsetispeed(&line, B19200);
    ::cfsetospeed(&line, B19200);
    line.c_cflag |= CSTOPB | CRTSCTS;
    line.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | HUPCL);
    line.c_iflag |= IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ICRNL;
    line.c_oflag |= OPOST;
    line.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &line), 0);
    termios scrambled{};
    ASSERT_EQ(::tcgetattr(fd, &scrambled), 0);
    ASSERT_EQ(::cfgetospeed(&scrambled), speed_t(B19200));
    ASSERT_EQ(scrambled.c_cflag & (CSTOPB | CRTSCTS | CLOCAL | HUPCL), CSTOPB | CRTSCTS);
}

void ExpectRaw9600EightNOne(int fd) {
    termios line{};
    ASSERT_EQ(::tcgetattr(fd, &line), 0);
    EXPECT_EQ(::cfgetispeed(&line), speed_t(B9600));
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << "parity, two stop bits or RTS/CTS";
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD | HUPCL), tcflag_t(CLOCAL | CREAD | HUPCL));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u) << "XON/XOFF";
    EXPECT_EQ(line.c_iflag & (INPCK | IGNPAR | PARMRK | ICRNL), 0u)
        << "input not passed on as it came";
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

// Each way a line is opened here leaves a scrambled pseudo-terminal raw at 9600 8N1.
TEST(RawLine, EveryOpenTakesOnAPseudoTerminalWhateverItWasSetTo) {
    struct Opening {
        const char* name;
        // Sets the line up on the slave `path`, whose user `slaveFd` reads the settings back.
        bool (*open)(const std::string& path, int slaveFd);
    };
    const Opening openings[] = {
        {"ApplyRawLine", [](const std::string&, int slaveFd) { return ApplyRawLine(slaveFd); }},
        // Opened, configured and closed again.
        {"the panel's port", [](const std::string& path, int) { return OpenSerialDevice(path) != nullptr; }},
        {"the heater's device",
         [](const std::string& path, int) {
             const int fd = OpenRawSerialLine(path);
             if (fd >= 0) ::close(fd);
             return fd >= 0;
         }},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        PseudoTerminal pty;
        ASSERT_TRUE(pty.IsOpen());
        SlaveUser slave(pty.SlavePath());
        ASSERT_GE(slave.Fd(), 0);
        Scramble(slave.Fd());
        ASSERT_TRUE(opening.open(pty.SlavePath(), slave.Fd())) << std::strerror(errno);
        ExpectRaw9600EightNOne(slave.Fd());
    }
}

TEST(RawLine, DoesNotTakeOnWhatIsNotATerminal) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    errno = 0;
    EXPECT_FALSE(ApplyRawLine(pipeEnds[1]));
    EXPECT_EQ(errno, ENOTTY);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(RawLine, TheHeatersOpenRefusesWhatIsNotALineAndSaysWhy) {
    errno = 0;
    EXPECT_EQ(OpenRawSerialLine("/dev/null"), -1);
    EXPECT_EQ(errno, ENOTTY);
}

} // namespace
