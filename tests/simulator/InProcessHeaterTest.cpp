// The demo's line inside the program: the panel's PortUnit on one end, the simulated heater on the
// other, with the heater's timing and a serial port's exclusive use.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/PortUnit.h"
#include "simulator/InProcessHeater.h"
#include "support/ReplyCounter.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* Name = "Симулатор";

struct InProcessLine : ::testing::Test {
    // The returned opener holds a reference to the heater, so the heater must outlive any port
    // that has been given it.
    InProcessPort Port(InProcessHeater& on) {
        return {Name, [&on] { return on.Open(); }};
    }
    void Ask(Command command) {
        // SendFrame takes no argument: it sends what TxFrame holds, so the frame is filled in
        // first.
        port.TxFrame = BuildRequest(command, 0);
        port.SendFrame();
    }

    // Members are destroyed in reverse order, so the port goes before the counter its callback
    // counts into and the heater its opener refers to.
    InProcessHeater heater;
    ReplyCounter replies;
    PortUnit port;
};

TEST_F(InProcessLine, APortByItsNameReachesTheHeaterAndItsReplyIsPublished) {
    port.SetReplyCallback(replies.Callback());
    port.SetInProcessPort(Port(heater));
    ASSERT_TRUE(port.OpenPort(Name));
    Ask(Command::ReadVoltage);
    // Waiting before the next request matters, because Reply() shows one reply at a time and would
    // otherwise be checked against the wrong one.
    ASSERT_TRUE(replies.WaitFor(1));
    EXPECT_EQ(port.Reply().ReplyCommand, CodeOf(Command::ReadVoltage));

    Ask(Command::QueryMode);
    ASSERT_TRUE(replies.WaitFor(2));
    EXPECT_EQ(port.Reply().ReplyCommand, CodeOf(Command::QueryMode));
    EXPECT_EQ(heater.Heater().ReceivedCommands(),
              (std::vector{CodeOf(Command::ReadVoltage), CodeOf(Command::QueryMode)}));
}

TEST_F(InProcessLine, IsUsedExclusivelyAndOtherNamesGoToTheSystem) {
    port.SetInProcessPort(Port(heater));
    ASSERT_TRUE(port.OpenPort(Name));
    PortUnit other;
    other.SetInProcessPort(Port(heater));
    EXPECT_FALSE(other.OpenPort(Name)) << "in use";
    EXPECT_FALSE(other.OpenPort("/dev/pyrmeld-no-such-port"));
    port.ClosePort();
    // Its earlier refusal leaves no mark: the same unit opens the line once the holder has closed
    // it.
    EXPECT_TRUE(other.OpenPort(Name));
    EXPECT_FALSE(port.OpenPort(Name)) << "the other holds it now";
}

TEST_F(InProcessLine, AReplyWaitsAsLongAsTheHeaterHoldsItBack) {
    heater.Heater().SetFaults({.late = 1});
    port.SetReplyCallback(replies.Callback());
    port.SetInProcessPort(Port(heater));
    ASSERT_TRUE(port.OpenPort(Name));
    // Taken before the request, so the span covers the whole delay. Only a lower bound is checked,
    // so a slow machine cannot fail it.
    const auto asked = Clock::now();
    Ask(Command::ReadVoltage);
    ASSERT_TRUE(replies.WaitFor(1));
    EXPECT_GE(Clock::now() - asked, ReplyShaper::LateDelay);
}

TEST_F(InProcessLine, RepliesDueWhileNobodyListenedAreLost) {
    heater.Heater().SetFaults({.late = 1});
    port.SetReplyCallback(replies.Callback());
    port.SetInProcessPort(Port(heater));
    ASSERT_TRUE(port.OpenPort(Name));
    Ask(Command::ReadVoltage);
    // Closed straight after asking, while the reply is still held back, then reopened: a request
    // from before the close must publish nothing afterwards.
    port.ClosePort();
    ASSERT_TRUE(port.OpenPort(Name));
    // Outlasts the delay by 200 ms, since a count of zero taken any sooner would prove nothing.
    std::this_thread::sleep_for(ReplyShaper::LateDelay + 200ms);
    EXPECT_EQ(replies.Count(), 0);
}

} // namespace
