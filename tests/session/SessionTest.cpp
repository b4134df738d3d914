// What is kept of a session: bounded buffers, the feed's records, and the hand-over of chunks from
// a port's reader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "link/PortUnit.h"
#include "session/RingBuffer.h"
#include "session/SessionFeed.h"
#include "session/SessionHistory.h"
#include "simulator/HeaterServer.h"
#include "simulator/PseudoTerminal.h"

namespace {

using namespace std::chrono_literals;

// Copies the ring from oldest to newest into a vector, which can be compared with the expected
// items and printed on failure.
std::vector<int> Contents(const RingBuffer<int>& ring) { return {ring.begin(), ring.end()}; }

TEST(RingBufferTest, KeepsTheNewestUpToItsCapacity) {
    struct Case {
        std::size_t capacity;
        int pushed;
        std::vector<int> kept;
    };
    // The items pushed are 0, 1, 2 and so on, so seven pushed into a capacity of three leave 4, 5
    // and 6. A capacity of zero accepts pushes and keeps nothing.
    const Case cases[] = {
        {0, 3, {}}, {1, 3, {2}}, {3, 2, {0, 1}}, {3, 3, {0, 1, 2}}, {3, 7, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", " << c.pushed << " pushed");
        RingBuffer<int> ring(c.capacity);
        for (int item = 0; item < c.pushed; ++item) ring.Push(item);
        EXPECT_EQ(Contents(ring), c.kept);
        EXPECT_LE(ring.Size(), c.capacity);
        // Oldest and Newest are asked only of a ring that holds something.
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.Oldest(), c.kept.front());
            EXPECT_EQ(ring.Newest(), c.kept.back());
        }
    }
}

// Puts the number into the time and into the single reply byte, so a kept record can be
// recognised. The byte holds only the low eight bits: 10'004 becomes 20.
ExchangeRecord Numbered(int number) {
    return {WallClock::time_point(std::chrono::seconds(number)), Command::QueryMode, {}, {std::uint8_t(number)}, {},
            ExchangeOutcome::Accepted};
}

// The raw value and the reply frame are built from the same arguments, so they agree.
Reading ReadingAt(WallClock::time_point at, Command quantity = Command::ReadVoltage, std::uint8_t raw = 150) {
    return {at, quantity, raw, BuildReply(CodeOf(quantity), raw)};
}

TEST(SessionHistoryTest, KeepsTheLastTenThousandExchanges) {
    SessionHistory history;
    for (int number = 0; number < 10'005; ++number) history.Exchanged(Numbered(number));
    EXPECT_EQ(history.Exchanges().Size(), SessionHistory::MaxExchanges);
    // Of 10'005 records the first five, 0 to 4, have been pushed out, which makes 5 the oldest.
    EXPECT_EQ(history.Exchanges().Oldest().reply, Bytes{5});
    EXPECT_EQ(history.Exchanges().Newest().reply, Bytes{std::uint8_t(10'004)});
    // The running count includes records already dropped, so it goes past the buffer's size.
    EXPECT_EQ(history.ExchangesAdded(), 10'005u);
}

TEST(SessionHistoryTest, ForgetsReadingsAndMarkersOlderThanADayAndCapsTheirCount) {
    SessionHistory history;
    const auto start = WallClock::time_point(std::chrono::hours(1000));
    history.Read(ReadingAt(start));
    history.Marked({start, MarkerKind::Commanded, "СТАРТ"});
    history.Read(ReadingAt(start + 24h));
    EXPECT_EQ(history.Readings().Size(), 2u) << "exactly a day old is still in";
    // The day is measured back from this newest reading, to start + 1s. The reading at `start`
    // falls out and two remain. The marker of the same time goes too, although no new marker was
    // added.
    history.Read(ReadingAt(start + 24h + 1s));
    EXPECT_EQ(history.Readings().Size(), 2u);
    EXPECT_EQ(history.Readings().Oldest().at, start + 24h);
    EXPECT_TRUE(history.Markers().Empty());

    // A clock that stands still (or jumps back) cannot make the buffer grow without bound.
    for (std::size_t count = 0; count < SessionHistory::MaxReadings + 10; ++count) history.Read(ReadingAt(start + 25h));
    // All the added readings share one time, so age removes none of them. Only the cap on the
    // count holds the buffer at its limit.
    EXPECT_EQ(history.Readings().Size(), SessionHistory::MaxReadings);
}

// Records whatever the feed gives.
struct Collected : SessionObserver {
    // Records are copied, so they can be examined after the feed's call has ended.
    void Exchanged(const ExchangeRecord& record) override { exchanges.push_back(record); }
    void Read(const Reading& reading) override { readings.push_back(reading); }
    void Marked(const Marker& marker) override { markers.push_back(marker); }
    std::vector<ExchangeRecord> exchanges;
    std::vector<Reading> readings;
    std::vector<Marker> markers;
};

// Turns a frame into the byte type that records hold, so the two can be compared.
Bytes AsBytes(const Frame& frame) { return {frame.begin(), frame.end()}; }

// TakeHanded is never called here, so Sent and Ended alone must sort the handed chunks into rows.
// The flag given to Hand is true for a good reply and false for bad bytes.
TEST(SessionFeedTest, EachChunkEndsUpInExactlyOneRow) {
    SessionFeed feed;
    Collected seen;
    feed.Subscribe(&seen);
    const auto voltage = AsBytes(BuildReply(CodeOf(Command::ReadVoltage), 150));
    const Bytes garbage{0x11, 0x22, 0x0D};

    // Before any request: a row of its own.
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    // Garbage, then the reply: the garbage stands alone, the attempt takes the reply.
    feed.Sent(Command::ReadVoltage, BuildRequest(Command::ReadVoltage, 0));
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    feed.Hand(voltage, true, SessionFeed::SteadyClock::now());
    feed.Ended(ExchangeOutcome::Accepted);
    // A reply the attempt did not take (it timed out first as far as the panel knew).
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    feed.Hand(voltage, true, SessionFeed::SteadyClock::now());
    // The good reply came in but the attempt is ended as timed out. The reply gets a row of its
    // own, marked Unused and placed before the attempt's, which stays without bytes.
    feed.Ended(ExchangeOutcome::TimedOut);
    // Bad bytes, then silence: the attempt shows the bytes.
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    feed.Hand(garbage, false, SessionFeed::SteadyClock::now());
    // With only bad bytes in hand the attempt takes them itself, and its outcome changes from
    // TimedOut to Rejected.
    feed.Ended(ExchangeOutcome::TimedOut);
    feed.Sent(Command::Stop, BuildRequest(Command::Stop, 0));
    feed.Ended(ExchangeOutcome::Interrupted);

    struct Row {
        std::optional<Command> command;
        Bytes reply;
        ExchangeOutcome outcome;
    };
    const std::vector<Row> expected{
        {{}, garbage, ExchangeOutcome::Rejected},
        {{}, garbage, ExchangeOutcome::Rejected},
        {Command::ReadVoltage, voltage, ExchangeOutcome::Accepted},
        {{}, voltage, ExchangeOutcome::Unused},
        {Command::QueryMode, {}, ExchangeOutcome::TimedOut},
        {Command::QueryMode, garbage, ExchangeOutcome::Rejected},
        {Command::Stop, {}, ExchangeOutcome::Interrupted},
    };
    ASSERT_EQ(seen.exchanges.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        const ExchangeRecord& record = seen.exchanges[index];
        EXPECT_EQ(record.command, expected[index].command);
        EXPECT_EQ(record.reply, expected[index].reply);
        EXPECT_EQ(record.outcome, expected[index].outcome);
        // A row without a command has no request either, and a row with one always shows what was
        // sent.
        EXPECT_EQ(record.request.empty(), !record.command.has_value());
        // A round trip needs both ends, so it exists only where a row has a command and reply
        // bytes, even bad ones.
        EXPECT_EQ(record.roundTripMs.has_value(), record.command && !record.reply.empty());
    }
    ASSERT_EQ(seen.readings.size(), 1u) << "only the accepted voltage is a reading";
    EXPECT_EQ(seen.readings[0].raw, 150);
    EXPECT_EQ(AsBytes(seen.readings[0].reply), voltage);
}

TEST(SessionFeedTest, ConnectionMarkersOnlyWhenTheDisplayChangesAndNothingWithoutListeners) {
    SessionFeed feed;
    feed.ConnectionShown(true);
    Collected seen;
    feed.Subscribe(&seen);
    // The state shown before anyone subscribed is remembered, so repeating it gives no marker. Of
    // the calls after subscribing, only true to false and false to true add connection markers,
    // and the command adds the third.
    feed.ConnectionShown(true);
    feed.ConnectionShown(false);
    feed.ConnectionShown(false);
    feed.ConnectionShown(true);
    feed.Commanded("СТАРТ");
    ASSERT_EQ(seen.markers.size(), 3u);
    EXPECT_EQ(seen.markers[0].kind, MarkerKind::ConnectionLost);
    EXPECT_EQ(seen.markers[1].kind, MarkerKind::ConnectionBack);
    EXPECT_EQ(seen.markers[2].label, "СТАРТ");
    feed.Unsubscribe(&seen);
    EXPECT_FALSE(feed.Watched());
    // A whole attempt with nobody subscribed must reach no one, the former listener included.
    feed.Sent(Command::QueryMode, BuildRequest(Command::QueryMode, 0));
    feed.Ended(ExchangeOutcome::TimedOut);
    EXPECT_TRUE(seen.exchanges.empty());
}

// The reader thread hands chunks over while the window's thread sends, waits and takes them, as
// TForm1 does: every reply reaches its attempt, and the bad bytes wake the taker.
TEST(SessionFeedTest, ChunksCrossFromTheReaderThreadIntoTheirAttempts) {
    // The garbage is random but seeded, so the simulator draws from the same sequence in each run.
    HeaterServer heater(std::make_unique<PseudoTerminal>(), {.faults = {.garbage = 0.3, .seed = 5}});
    PortUnit port;
    SessionFeed feed;
    Collected seen;
    feed.Subscribe(&seen);
    // Atomic because the callback runs on the port's reader thread while this thread reads the
    // count at the end.
    std::atomic<int> wakes{0};
    // Listening starts before the port opens, so the first chunk cannot be missed.
    feed.Listen(port, [&] { ++wakes; });
    ASSERT_TRUE(port.OpenPort(heater.SlavePath()));
    constexpr int Exchanges = 40;
    int accepted = 0;
    for (int exchange = 0; exchange < Exchanges; ++exchange) {
        // A ready flag left from the previous exchange would end the wait below before the new
        // reply came.
        port.ClearReplyReady();
        port.TxFrame = BuildRequest(Command::ReadVoltage, 0);
        // The attempt is opened before the frame goes out. A quick reply could otherwise arrive
        // with no attempt to belong to.
        feed.Sent(Command::ReadVoltage, port.TxFrame);
        port.SendFrame();
        bool replied = false;
        // Up to 300 looks with a pause of a millisecond between them, so an unanswered exchange
        // costs at least 0.3 s.
        for (int wait = 0; wait < 300 && !replied; ++wait) {
            replied = port.Reply().ReplyReady;
            if (!replied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Runs in every pass, including the one that saw the reply, so chunks are taken on
            // this thread while the wait goes on.
            feed.TakeHanded();
        }
        feed.Ended(replied ? ExchangeOutcome::Accepted : ExchangeOutcome::TimedOut);
        accepted += replied;
    }
    port.ClosePort();
    // Chunks that came after the last attempt ended are still waiting. With the port closed, this
    // takes them before the rows are counted.
    feed.TakeHanded();
    // Garbage may cost some exchanges, so only more than half, at least 21 of 40, must succeed.
    EXPECT_GT(accepted, Exchanges / 2);
    int attempts = 0, acceptedRows = 0;
    for (const ExchangeRecord& record : seen.exchanges) {
        // Rows of stray bytes carry no command and are not counted, so the sum must equal the 40
        // frames sent.
        attempts += record.command.has_value();
        acceptedRows += record.outcome == ExchangeOutcome::Accepted;
        if (record.outcome == ExchangeOutcome::Accepted) {
            EXPECT_EQ(record.reply.size(), 6u);
        }
    }
    EXPECT_EQ(attempts, Exchanges);
    // Each exchange this loop saw answered must have its own accepted row, with no reply lost or
    // counted twice between the threads.
    EXPECT_EQ(acceptedRows, accepted);
    EXPECT_GT(wakes.load(), 0) << "the garbage woke the taker";
}

} // namespace
