// What PortUnit must do on every back end, written once: each back end's suite runs these
// scenarios against its own far end of the line (INSTANTIATE_TYPED_TEST_SUITE_P).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "link/PortUnit.h"
#include "support/ReplyCounter.h"

using Bytes = std::vector<std::uint8_t>;

// The heater's side of the line that the port under test is on.
template <class T>
concept FarEnd = std::default_initializable<T> &&
    requires(T end, const Bytes& bytes, std::size_t count) {
    // There, and with nothing left on the line from an earlier test.
    { end.Ready() } -> std::same_as<bool>;
    // The port on this line, and a port that no line answers to.
    { end.PortName() } -> std::convertible_to<std::string>;
    { T::MissingPortName() } -> std::convertible_to<std::string>;
    // One write on the line: the port may see it in one read.
    { end.Write(bytes) } -> std::same_as<bool>;
    // What the port wrote, up to `count` bytes; fewer when no more came within a generous wait.
    { end.Read(count) } -> std::same_as<Bytes>;
};

inline const Bytes VoltageReply{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D};
inline const Bytes ModeReply{0xFC, 0x32, 0x20, 0x00, 0x4E, 0x0D};
inline const std::vector<Frame> Requests{BuildRequest(Command::SetFuelIgnition, 70),
                                         BuildRequest(Command::QueryMode, 0),
                                         BuildRequest(Command::ReadVoltage, 0)};

// Time for bytes on the line to reach the reader, under Wine and the sanitizers too: what the
// reader would wrongly make of them has happened by then.
inline constexpr std::chrono::milliseconds LineSettles{100};

// A port open on the far end's line, counting the replies it publishes.
template <FarEnd Line> class PortOnFarEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(farEnd.Ready()) << "the far end of the line is not there";
        port.SetReplyCallback(replies.Callback());
        ASSERT_TRUE(port.OpenPort(farEnd.PortName())) << farEnd.PortName();
    }

    bool WaitForPublished(int count) { return replies.WaitFor(count); }
    int Published() { return replies.Count(); }

    // Back to back, and TxFrame changed at once: each write must keep its own bytes.
    Bytes SendEach(const std::vector<Frame>& requests) {
        Bytes sent;
        for (const Frame& request : requests) {
            port.TxFrame = request;
            port.SendFrame();
            sent.insert(sent.end(), request.begin(), request.end());
        }
        return sent;
    }

    Line farEnd;
    PortUnit port;
    ReplyCounter replies;
};

template <class Line> class PortScenarios : public PortOnFarEnd<Line> {};
TYPED_TEST_SUITE_P(PortScenarios);

TYPED_TEST_P(PortScenarios, PublishesAReplySentInPiecesOnceItsEndByteArrives) {
    ASSERT_TRUE(this->farEnd.Write({0xFC, 0x3B, 0x60}));
    ASSERT_TRUE(this->farEnd.Write({0x90, 0x27}));
    std::this_thread::sleep_for(LineSettles);
    EXPECT_EQ(this->Published(), 0) << "bytes without an end byte must be held back";
    EXPECT_FALSE(this->port.Reply().ReplyReady);
    ASSERT_TRUE(this->farEnd.Write({0x0D}));
    ASSERT_TRUE(this->WaitForPublished(1));
    const auto reply = this->port.Reply();
    EXPECT_TRUE(reply.ReplyReady);
    EXPECT_EQ(reply.ReplyCommand, 0x3B);
    EXPECT_EQ(reply.ReplyValue, 150);
}

TYPED_TEST_P(PortScenarios, TwoRepliesReadAtOneEventGiveNoReply) {
    Bytes twoReplies = VoltageReply;
    twoReplies.insert(twoReplies.end(), ModeReply.begin(), ModeReply.end());
    ASSERT_TRUE(this->farEnd.Write(twoReplies));
    std::this_thread::sleep_for(LineSettles);
    ASSERT_TRUE(this->farEnd.Write(ModeReply)); // a marker: it is read after the pair
    ASSERT_TRUE(this->WaitForPublished(1));
    std::this_thread::sleep_for(LineSettles);
    EXPECT_EQ(this->Published(), 1);
    EXPECT_EQ(this->port.Reply().ReplyCommand, 0x32);
}

TYPED_TEST_P(PortScenarios, SendFrameWritesEachRequestByteExact) {
    const Bytes sent = this->SendEach(Requests);
    EXPECT_EQ(this->farEnd.Read(sent.size()), sent);
}

TYPED_TEST_P(PortScenarios, CloseEndsAWaitingReaderAndReopenKeepsTheSlotAndReadsOn) {
    ASSERT_TRUE(this->farEnd.Write(ModeReply));
    ASSERT_TRUE(this->WaitForPublished(1));
    std::this_thread::sleep_for(LineSettles); // the reader is waiting for bytes again by now
    this->port.ClosePort();
    EXPECT_FALSE(this->port.PortOpen());
    this->port.ClosePort(); // closing twice does nothing
    EXPECT_TRUE(CanOpenExclusively(this->farEnd.PortName()));
    ASSERT_TRUE(this->port.OpenPort(this->farEnd.PortName()));
    EXPECT_TRUE(this->port.PortOpen());
    EXPECT_EQ(this->port.Reply().ReplyCommand, 0x32);
    EXPECT_EQ(this->port.Reply().ReplyValue, 2);
    ASSERT_TRUE(this->farEnd.Write(VoltageReply));
    ASSERT_TRUE(this->WaitForPublished(2));
    EXPECT_EQ(this->port.Reply().ReplyCommand, 0x3B);
}

TYPED_TEST_P(PortScenarios, WithoutAPortNothingHappensAndAFailedOpenLeavesItClosed) {
    const std::string missing = TypeParam::MissingPortName();
    ASSERT_FALSE(missing.empty());
    PortUnit other;
    other.SendFrame();
    other.ClosePort();
    EXPECT_FALSE(other.OpenPort(missing));
    EXPECT_FALSE(other.PortOpen());
    other.SendFrame(); // nothing to write to, and no harm done
    EXPECT_FALSE(CanOpenExclusively(missing));
}

REGISTER_TYPED_TEST_SUITE_P(PortScenarios, PublishesAReplySentInPiecesOnceItsEndByteArrives,
                            TwoRepliesReadAtOneEventGiveNoReply,
                            SendFrameWritesEachRequestByteExact,
                            CloseEndsAWaitingReaderAndReopenKeepsTheSlotAndReadsOn,
                            WithoutAPortNothingHappensAndAFailedOpenLeavesItClosed);
