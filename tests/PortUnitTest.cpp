/*
 * Exercises PortUnit against a pseudo-terminal: the tests write heater bytes to the master side
 * while the port opens the slave side, and a ReplyCounter set as callback counts published
 * replies. Replies are published apart from the test's own calls, so tests wait for a count, and
 * sleep briefly where they must show that nothing more arrives. Together they cover framing,
 * withdrawn replies, exclusive opening, reopening and a vanished device.
 */
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Frame.h"
#include "PortUnit.h"
#include "ReplyCounter.h"
#include "PseudoTerminal.h"
#include "SerialDevice.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class PortUnitOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        // Set before the port opens, so that even the first reply is counted.
        port.SetReplyCallback(replies.Callback());
        ASSERT_TRUE(port.OpenPort(pty.SlavePath()));
    }

    void HeaterWrites(const Bytes& bytes) {
        ASSERT_EQ(::write(pty.MasterFd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    bool WaitForPublished(int count) { return replies.WaitFor(count); }
    int Published() { return replies.Count(); }

    PseudoTerminal pty;
    PortUnit port;
    ReplyCounter replies;
};

// The value travels in the high halves of bytes three and four, low half first: 0x60 and 0x90 give
// 0x96, which is 150. The fifth byte is the low byte of the sum of the first four: FC + 3B + 60 +
// 90 = 0x227, so 0x27.
const Bytes VoltageReply{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D};
const Bytes ModeReply{0xFC, 0x32, 0x20, 0x00, 0x4E, 0x0D};

TEST_F(PortUnitOnPty, PublishesAReplySentInPiecesOnceItsEndByteArrives) {
    HeaterWrites({0xFC, 0x3B, 0x60});
    HeaterWrites({0x90, 0x27});
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Published(), 0) << "bytes without an end byte must be held back";
    EXPECT_FALSE(port.Reply().ReplyReady);
    HeaterWrites({0x0D});
    ASSERT_TRUE(WaitForPublished(1));
    const auto reply = port.Reply();
    EXPECT_TRUE(reply.ReplyReady);
    EXPECT_EQ(reply.ReplyCommand, 0x3B);
    EXPECT_EQ(reply.ReplyValue, 150);
}

TEST_F(PortUnitOnPty, TwoRepliesReadAtOneEventGiveNoReply) {
    Bytes twoReplies = VoltageReply;
    twoReplies.insert(twoReplies.end(), ModeReply.begin(), ModeReply.end());
    HeaterWrites(twoReplies);
    // Gives the reader time to take the pair on its own; otherwise the marker could join the same
    // read.
    std::this_thread::sleep_for(50ms);
    HeaterWrites(ModeReply); // a marker: it is read after the pair
    ASSERT_TRUE(WaitForPublished(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Published(), 1);
    EXPECT_EQ(port.Reply().ReplyCommand, 0x32);
}

TEST_F(PortUnitOnPty, ABadChunkWithdrawsAnUnseenReplyButKeepsItsContent) {
    HeaterWrites(VoltageReply);
    ASSERT_TRUE(WaitForPublished(1));
    HeaterWrites({0xFC, 0x3B, 0x0D});
    // The withdrawal is seen only in the flag, so the test polls it; the deadline turns a missing
    // withdrawal into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (port.Reply().ReplyReady && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const auto reply = port.Reply();
    EXPECT_FALSE(reply.ReplyReady);
    EXPECT_EQ(reply.ReplyCommand, 0x3B);
    EXPECT_EQ(reply.ReplyValue, 150);
}

TEST_F(PortUnitOnPty, SendFrameWritesTheRequestByteExact) {
    port.TxFrame = BuildRequest(Command::SetFuelIgnition, 70);
    port.SendFrame();
    Bytes received(6);
    std::size_t got = 0;
    // A read may return only part of the frame.
    while (got < 6) {
        const ssize_t n = ::read(pty.MasterFd(), received.data() + got, 6 - got);
        ASSERT_GT(n, 0);
        got += std::size_t(n);
    }
    // 70 is 0x46, sent as 6 and then 4 in the high halves with the low halves filled with F; the
    // sum 0x1F8 leaves F8.
    EXPECT_EQ(received, (Bytes{0xFA, 0x40, 0x6F, 0x4F, 0xF8, 0x0D}));
}

TEST_F(PortUnitOnPty, ASecondOpenerIsRefusedUntilThePortIsClosed) {
    PortUnit other;
    EXPECT_FALSE(other.OpenPort(pty.SlavePath()));
    EXPECT_FALSE(other.PortOpen());
    EXPECT_FALSE(CanOpenExclusively(pty.SlavePath()));
    port.ClosePort();
    // The check must also let go of the port again, or the open that follows would fail.
    EXPECT_TRUE(CanOpenExclusively(pty.SlavePath()));
    EXPECT_TRUE(other.OpenPort(pty.SlavePath()));
}

TEST_F(PortUnitOnPty, CloseEndsAWaitingReaderAndReopenKeepsTheSlot) {
    HeaterWrites(ModeReply);
    ASSERT_TRUE(WaitForPublished(1));
    port.ClosePort();
    EXPECT_FALSE(port.PortOpen());
    port.ClosePort(); // closing twice does nothing
    ASSERT_TRUE(port.OpenPort(pty.SlavePath()));
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(port.Reply().ReplyCommand, 0x32);
    EXPECT_EQ(port.Reply().ReplyValue, 2);
    HeaterWrites(VoltageReply);
    // The counter runs on across the reopen, so the second reply overall is awaited.
    ASSERT_TRUE(WaitForPublished(2));
    EXPECT_EQ(port.Reply().ReplyCommand, 0x3B);
}

TEST_F(PortUnitOnPty, OpeningWhileOpenClosesTheOldPortFirst) {
    ASSERT_TRUE(port.OpenPort(pty.SlavePath())) << "its own hold on the port must go first";
    PseudoTerminal second;
    ASSERT_TRUE(port.OpenPort(second.SlavePath()));
    EXPECT_TRUE(CanOpenExclusively(pty.SlavePath())) << "the old port is still held";
    // Goes to the first terminal, which nobody should be reading any more; a leftover reader would
    // publish it as a second reply.
    HeaterWrites(ModeReply);
    ASSERT_EQ(::write(second.MasterFd(), VoltageReply.data(), VoltageReply.size()), ssize_t(VoltageReply.size()));
    ASSERT_TRUE(WaitForPublished(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Published(), 1) << "one reader, on the new port";
    EXPECT_EQ(port.Reply().ReplyCommand, 0x3B);
}

// CPU time of all threads in the process, so a busy reader shows up even while the test thread
// sleeps.
double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST_F(PortUnitOnPty, AVanishedDeviceNeitherSpinsTheReaderNorBlocksClose) {
    pty.CloseMaster();
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(300ms);
    // A spinning reader would burn close to the full 0.3 seconds slept; a waiting one uses almost
    // nothing.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.1) << "the reader spins on a failed device";
    port.TxFrame = BuildRequest(Command::QueryMode, 0);
    port.SendFrame(); // fails unnoticed
    port.ClosePort();
    EXPECT_FALSE(port.PortOpen());
}

TEST(PortUnit, WithoutAPortNothingHappensAndAFailedOpenLeavesItClosed) {
    PortUnit port;
    port.SendFrame();
    port.ClosePort();
    EXPECT_FALSE(port.OpenPort("/dev/pyrmeld-no-such-port"));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CanOpenExclusively("/dev/pyrmeld-no-such-port"));
}

} // namespace
