/*
 * Runs the shared port scenarios over a pseudo-terminal, then adds cases that need a real device:
 * exclusive opening, reopening and a vanished line. The test plays the heater on the master side
 * while PortUnit holds the slave and reads it in the background. Results therefore arrive some
 * time after a write, and the tests wait for them up to a deadline.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/Frame.h"
#include "link/PortUnit.h"
#include "simulator/PseudoTerminal.h"
#include "support/PortScenarios.h"

// The heater's end of a pseudo-terminal whose slave is the port.
struct PtyFarEnd {
    bool Ready() const { return pty.IsOpen(); }
    std::string PortName() const { return pty.SlavePath(); }
    static std::string MissingPortName() { return "/dev/pyrmeld-no-such-port"; }

    bool Write(const Bytes& bytes) const {
        return ::write(pty.MasterFd(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

    // Returns fewer bytes than asked when the line stays silent for five seconds or fails; the
    // wait starts anew after each read. Bytes beyond the count stay in the terminal for the next
    // call.
    Bytes Read(std::size_t count) const {
        Bytes got;
        pollfd ready{pty.MasterFd(), POLLIN, 0};
        while (got.size() < count && ::poll(&ready, 1, 5000) == 1) {
            std::uint8_t chunk[64];
            const ssize_t n =
                ::read(pty.MasterFd(), chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    PseudoTerminal pty;
};

INSTANTIATE_TYPED_TEST_SUITE_P(OnPty, PortScenarios, PtyFarEnd);

namespace {

using namespace std::chrono_literals;
using PortUnitOnPty = PortOnFarEnd<PtyFarEnd>;

TEST_F(PortUnitOnPty, ABadChunkWithdrawsAnUnseenReplyButKeepsItsContent) {
    ASSERT_TRUE(farEnd.Write(VoltageReply));
    ASSERT_TRUE(WaitForPublished(1));
    // The end byte closes a chunk of three bytes, too short for a frame.
    ASSERT_TRUE(farEnd.Write({0xFC, 0x3B, 0x0D}));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (port.Reply().ReplyReady && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const auto reply = port.Reply();
    EXPECT_FALSE(reply.ReplyReady);
    EXPECT_EQ(reply.ReplyCommand, 0x3B);
    EXPECT_EQ(reply.ReplyValue, 150);
}

TEST_F(PortUnitOnPty, ASecondOpenerIsRefusedUntilThePortIsClosed) {
    PortUnit other;
    EXPECT_FALSE(other.OpenPort(farEnd.PortName()));
    EXPECT_FALSE(other.PortOpen());
    EXPECT_FALSE(CanOpenExclusively(farEnd.PortName()));
    port.ClosePort();
    EXPECT_TRUE(CanOpenExclusively(farEnd.PortName()));
    EXPECT_TRUE(other.OpenPort(farEnd.PortName()));
}

TEST_F(PortUnitOnPty, OpeningWhileOpenClosesTheOldPortFirst) {
    // The port is held exclusively, so opening the same name again can succeed only after the old
    // hold is released.
    ASSERT_TRUE(port.OpenPort(farEnd.PortName())) << "its own hold on the port must go first";
    PtyFarEnd second;
    ASSERT_TRUE(port.OpenPort(second.PortName()));
    EXPECT_TRUE(CanOpenExclusively(farEnd.PortName())) << "the old port is still held";
    // The old line is written first, so a reader left on it would publish the mode reply and raise
    // the count to two.
    ASSERT_TRUE(farEnd.Write(ModeReply));
    ASSERT_TRUE(second.Write(VoltageReply));
    ASSERT_TRUE(WaitForPublished(1));
    // Gives a second, unwanted reply time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Published(), 1) << "one reader, on the new port";
    EXPECT_EQ(port.Reply().ReplyCommand, 0x3B);
}

// Processor time of all threads together; a sleeping thread adds nothing, so growth during a sleep
// comes from the others.
double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST_F(PortUnitOnPty, AVanishedDeviceNeitherSpinsTheReaderNorBlocksClose) {
    farEnd.pty.CloseMaster();
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(300ms);
    // A reader looping without pause could burn close to 0.3 s in this time, well over the limit.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.1) << "the reader spins on a failed device";
    port.TxFrame = BuildRequest(Command::QueryMode, 0);
    port.SendFrame(); // fails unnoticed
    port.ClosePort();
    EXPECT_FALSE(port.PortOpen());
}

} // namespace
