/*
 * Tests Transact, the call that sends one command and waits for its reply, trying up to three
 * times. Scripted lines supply silence, late, wrong or held replies, and each test checks the
 * result, the frames sent and the state left behind. Events are still dispatched during the wait,
 * so queued calls can act in the middle of a transaction. Running out of attempts marks the
 * connection lost, while closing the port ends the wait without touching that state.
 */
#include <QLabel>

#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"

namespace {

using namespace std::chrono_literals;
using Write = ScriptedLine::Write;

// Whole milliseconds, with the fraction cut off.
template <typename TimePoint> long MsBetween(TimePoint from, TimePoint to) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// The attempts as the panel made them, timed on its own thread: a busy machine may delay the far
// end's sight of a request, but never make the reply timer fire early.
struct Attempts : SessionObserver {
    std::vector<ExchangeRecord> made;
    void Exchanged(const ExchangeRecord& record) override {
        // Records without a command are left out, so the indexes in made match the attempts of the
        // transaction.
        if (record.command) made.push_back(record);
    }
};

class TransactTest : public PanelFixture {
protected:
    // An open port on `line`, and the panel as if it were connected.
    void OpenOn(ScriptedLine& line) {
        CreateWindows({QString::fromStdString(line.SlavePath())});
        ShowWithoutPolling();
        ASSERT_TRUE(form->Port.PortOpen());
        form->Connected = true;
        // A marker text: if it is still there afterwards, the transaction did not write the
        // no-connection message over it.
        form->LabelPechka->setText(QStringLiteral("connected"));
    }

    // Has to hold after every outcome, since a Busy flag left set would make the next call be
    // refused.
    void ExpectIdle() {
        EXPECT_FALSE(form->Busy);
        EXPECT_FALSE(form->Timer2.Enabled());
    }
};

TEST_F(TransactTest, ASilentHeaterGetsThreeIdenticalFramesThenTheConnectionIsLost) {
    ScriptedLine line(ScriptedLine::Silent());
    OpenOn(line);
    Attempts attempts;
    form->Feed.Subscribe(&attempts);
    EXPECT_EQ(form->Transact(Command::SetFuelIgnition, 70), 0);
    // The feed holds a pointer to a local object, so it is removed before an ASSERT can return
    // from the test.
    form->Feed.Unsubscribe(&attempts);
    const auto requests = line.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.frame, BuildRequest(Command::SetFuelIgnition, 70));
    // A reply timer's period apart; the upper bound only catches a period far too long.
    const auto& made = attempts.made;
    ASSERT_EQ(made.size(), 3u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(made[i - 1].outcome, ExchangeOutcome::TimedOut);
        EXPECT_GE(MsBetween(made[i - 1].at, made[i].at), 290);
        EXPECT_LT(MsBetween(made[i - 1].at, made[i].at), 600);
    }
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА"));
    ExpectIdle();
}

TEST_F(TransactTest, TheRightReplyToTheSecondSendSucceeds) {
    ScriptedLine line([](int index, const FrameContent& request) {
        // The first send gets no answer, so success here means that one time-out costs an attempt
        // and not the connection.
        if (index == 0) return std::vector<Write>{};
        return std::vector<Write>{{0ms, ScriptedLine::Reply(request.command, 42)}};
    });
    OpenOn(line);
    EXPECT_EQ(form->Transact(Command::GetFuelIgnition, 0), 1);
    EXPECT_EQ(form->ReplyValue, 42);
    EXPECT_EQ(line.Requests().size(), 2u);
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("connected"));
    ExpectIdle();
}

// The wrong reply arrives about 100 ms after the first send and triggers the second at once. The
// timer still runs from the first send, so it fires at about 300 ms and the second attempt gets
// only some 200 ms. The third send then starts a new period, which ends near 600 ms.
TEST_F(TransactTest, AReplyToAnotherCommandResendsAtOnceWithoutRestartingTheReplyTimer) {
    ScriptedLine line([](int index, const FrameContent&) {
        if (index > 0) return std::vector<Write>{};
        return std::vector<Write>{{100ms, ScriptedLine::Reply(CodeOf(Command::ReadVoltage), 150)}};
    });
    OpenOn(line);
    Attempts attempts;
    form->Feed.Subscribe(&attempts);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    // Taken as soon as the call returns, so it marks the end of the third attempt's wait.
    const auto ended = WallClock::now();
    form->Feed.Unsubscribe(&attempts);
    ASSERT_EQ(line.Requests().size(), 3u);
    const auto& made = attempts.made;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].outcome, ExchangeOutcome::OtherCommand) << "the other command's reply ends the attempt at once";
    EXPECT_EQ(made[1].outcome, ExchangeOutcome::TimedOut);
    EXPECT_EQ(made[2].outcome, ExchangeOutcome::TimedOut);
    EXPECT_GE(MsBetween(made[0].at, made[1].at), 95) << "not before the other command's reply came";
    EXPECT_GE(MsBetween(made[0].at, made[2].at), 290) << "the time-out comes at the first send's 300 ms mark";
    EXPECT_LT(MsBetween(made[1].at, made[2].at), 300) << "the resend did not start the reply timer again";
    EXPECT_GE(MsBetween(made[2].at, ended), 290) << "the third send gets a full period";
    EXPECT_FALSE(form->Connected);
    ExpectIdle();
}

TEST_F(TransactTest, ANestedCallIsRefusedWithoutSendingAndTheOuterOneGoesOn) {
    ScriptedLine line([](int, const FrameContent& request) {
        // The last field holds the reply back until Release is called, so the outer call cannot
        // finish before the nested one has been tried.
        return std::vector<Write>{{0ms, ScriptedLine::Reply(request.command, 1), true}};
    });
    OpenOn(line);
    // Starts at a value that differs from the expected 0, which proves that the queued call really
    // ran.
    int nested = -1;
    bool busyInside = false;
    // Posted, it runs in the wait's first pass; the reply waits for it.
    QMetaObject::invokeMethod(form, [&] {
        busyInside = form->Busy;
        nested = form->Transact(Command::Stop, 0);
        line.Release();
    }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 1);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(nested, 0);
    const auto codes = line.CodesSince();
    ASSERT_FALSE(codes.empty());
    // The number of sends is left open because a slow machine may cause a resend; only the command
    // of each one matters.
    EXPECT_EQ(codes, std::vector(codes.size(), CodeOf(Command::QueryMode))) << "the nested call sent nothing";
    ExpectIdle();
}

TEST_F(TransactTest, APortClosedDuringTheWaitEndsItWithoutTheNoConnectionDisplay) {
    ScriptedLine line(ScriptedLine::Silent());
    OpenOn(line);
    QMetaObject::invokeMethod(form, [this] { form->Port.ClosePort(); }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_EQ(line.Requests().size(), 1u);
    // A 0 result therefore has two meanings, and Connected tells them apart: it is cleared after
    // three failed attempts but kept when the port was closed.
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("connected"));
    ExpectIdle();
    // with no port open, a call returns at once
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    ExpectIdle();
}

} // namespace
