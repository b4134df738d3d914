// Why a serial device does not open, and who holds it: against real pseudo-terminals, a process
// of another user, a process holding the device, and a /proc stand-in.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "link/PortAccess.h"
#include "link/PortUnit.h"
#include "simulator/PseudoTerminal.h"
#include "support/PortHolderProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(PortAccessTest, EachRefusalOfTheSystemHasItsReason) {
    const struct {
        int error;
        PortAccess access;
    } cases[] = {
        {EACCES, PortAccess::Denied}, {EPERM, PortAccess::Denied},  {EBUSY, PortAccess::Busy},
        {EWOULDBLOCK, PortAccess::Busy}, {ENOENT, PortAccess::Absent}, {ENODEV, PortAccess::Absent},
        {ENXIO, PortAccess::Absent},  {EIO, PortAccess::Absent},    {EINVAL, PortAccess::Failed},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessFromError(c.error), c.access) << c.error;
}

TEST(PortAccessTest, AFreeDeviceIsFreeAndAMissingOneAbsent) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    EXPECT_EQ(ProbeAccess(pty.SlavePath()), PortAccess::Free);
    EXPECT_EQ(ProbeAccess("/dev/pyrmeld-no-such-port"), PortAccess::Absent);
}

TEST(PortAccessTest, ADeviceHeldByAnotherProgramIsBusyAndThatProgramIsNamed) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    {
        PortHolderProcess holder(pty.SlavePath(), "port-holder");
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(ProbeAccess(pty.SlavePath()), PortAccess::Busy);
        EXPECT_FALSE(CanOpenExclusively(pty.SlavePath()));
        // This process holds the slave too (PseudoTerminal keeps it open), and is not named.
        const auto holders = PortHolders(pty.SlavePath());
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, holder.Pid());
        EXPECT_EQ(holders[0].command, "port-holder");
    }
    EXPECT_EQ(ProbeAccess(pty.SlavePath()), PortAccess::Free);
    EXPECT_TRUE(PortHolders(pty.SlavePath()).empty());
}

// Probes `path` in a child process as a user the device's mode shuts out: as root, the child
// becomes nobody, as root is let in anyway; as anyone else it stays who it is.
PortAccess ProbeAsOutsider(const std::string& path, uid_t uid, gid_t gid) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(100);
        ::_exit(static_cast<int>(ProbeAccess(path)));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return PortAccess::Failed;
    return static_cast<PortAccess>(WEXITSTATUS(status));
}

TEST(PortAccessTest, ADeviceTheUserMayNotOpenIsDenied) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
    EXPECT_EQ(ProbeAsOutsider(pty.SlavePath(), nobody->pw_uid, nobody->pw_gid), PortAccess::Denied);
}

// A /proc as far as PortHolders reads it: PID/fd/N links and PID/comm.
class ProcStandIn {
public:
    ProcStandIn() : root_(fs::temp_directory_path() / ("pyrmeld-proc-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~ProcStandIn() { fs::remove_all(root_); }

    const fs::path& Root() const { return root_; }
    void Descriptor(const std::string& pid, int fd, const fs::path& target) {
        fs::create_directories(root_ / pid / "fd");
        fs::create_symlink(target, root_ / pid / "fd" / std::to_string(fd));
    }
    void Command(const std::string& pid, const std::string& comm) {
        fs::create_directories(root_ / pid);
        std::ofstream(root_ / pid / "comm") << comm << '\n';
    }

private:
    fs::path root_;
};

TEST(PortAccessTest, TheHoldersAreTheProcessesWhoseDescriptorsShowTheDevice) {
    ProcStandIn proc;
    const fs::path device = proc.Root() / "ttyUSB0";
    std::ofstream(device).put('\n');
    const fs::path byId = proc.Root() / "usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    fs::create_symlink(device, byId);

    proc.Descriptor("812", 0, "/dev/null");
    proc.Descriptor("812", 7, device);
    proc.Command("812", "ModemManager");
    proc.Descriptor("90", 3, device);
    proc.Command("90", "minicom");
    proc.Descriptor("100", 3, proc.Root() / "ttyUSB1"); // another device
    proc.Command("100", "screen");
    proc.Command("200", "hidden"); // no fd to read: what a process of another user shows
    proc.Descriptor("300", 4, device); // gone before its name was read
    proc.Descriptor("self", 4, device);
    proc.Command("self", "pyrmeld");
    proc.Descriptor(std::to_string(::getpid()), 9, device);
    proc.Command(std::to_string(::getpid()), "pyrmeld");

    for (const fs::path& asked : {device, byId}) {
        const auto holders = PortHolders(asked, proc.Root());
        ASSERT_EQ(holders.size(), 2u) << asked;
        EXPECT_EQ(holders[0].pid, 90);
        EXPECT_EQ(holders[0].command, "minicom");
        EXPECT_EQ(holders[1].pid, 812);
        EXPECT_EQ(holders[1].command, "ModemManager");
    }
    EXPECT_TRUE(PortHolders(device, proc.Root() / "missing").empty());
}

} // namespace
