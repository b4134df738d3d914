#include <QLabel>

#include "PanelFixture.h"
#include "ScriptedLine.h"

namespace {

using namespace std::chrono_literals;
using Write = ScriptedLine::Write;

long MsBetween(ScriptedLine::Clock::time_point from, ScriptedLine::Clock::time_point to) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

class TransactTest : public PanelFixture {
protected:
    // An open port on `line`, and the panel as if it were connected.
    void OpenOn(ScriptedLine& line) {
        CreateWindows({QString::fromStdString(line.SlavePath())});
        ShowWithoutPolling();
        ASSERT_TRUE(form->Port.PortOpen());
        form->Connected = true;
        form->LabelPechka->setText(QStringLiteral("connected"));
    }

    void ExpectIdle() {
        EXPECT_FALSE(form->Busy);
        EXPECT_FALSE(form->Timer2.Enabled());
    }
};

TEST_F(TransactTest, ASilentHeaterGetsThreeIdenticalFramesThenTheConnectionIsLost) {
    ScriptedLine line(ScriptedLine::Silent());
    OpenOn(line);
    EXPECT_EQ(form->Transact(Command::SetFuelIgnition, 70), 0);
    const auto requests = line.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.frame, BuildRequest(Command::SetFuelIgnition, 70));
    // about 300 ms apart
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(MsBetween(requests[i - 1].at, requests[i].at), 250);
        EXPECT_LT(MsBetween(requests[i - 1].at, requests[i].at), 450);
    }
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА"));
    ExpectIdle();
}

TEST_F(TransactTest, TheRightReplyToTheSecondSendSucceeds) {
    ScriptedLine line([](int index, const FrameContent& request) {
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

TEST_F(TransactTest, AReplyToAnotherCommandResendsAtOnceWithoutRestartingTheReplyTimer) {
    ScriptedLine line([](int index, const FrameContent&) {
        if (index > 0) return std::vector<Write>{};
        return std::vector<Write>{{100ms, ScriptedLine::Reply(CodeOf(Command::ReadVoltage), 150)}};
    });
    OpenOn(line);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    const auto ended = ScriptedLine::Clock::now();
    const auto requests = line.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const long resend = MsBetween(requests[0].at, requests[1].at);
    const long timeout = MsBetween(requests[0].at, requests[2].at);
    const long lastAttempt = MsBetween(requests[2].at, ended);
    EXPECT_GT(resend, 80);
    EXPECT_LT(resend, 200) << "the other command's reply must cause an immediate resend";
    EXPECT_GT(timeout, 270);
    EXPECT_LT(timeout, 400) << "the time-out comes at the first send's 300 ms mark";
    EXPECT_GT(lastAttempt, 270) << "the third send gets a full period";
    EXPECT_FALSE(form->Connected);
    ExpectIdle();
}

TEST_F(TransactTest, ANestedCallIsRefusedWithoutSendingAndTheOuterOneGoesOn) {
    ScriptedLine line([](int, const FrameContent& request) {
        return std::vector<Write>{{0ms, ScriptedLine::Reply(request.command, 1), true}};
    });
    OpenOn(line);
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
    EXPECT_EQ(codes, std::vector(codes.size(), CodeOf(Command::QueryMode))) << "the nested call sent nothing";
    ExpectIdle();
}

TEST_F(TransactTest, APortClosedDuringTheWaitEndsItWithoutTheNoConnectionDisplay) {
    ScriptedLine line(ScriptedLine::Silent());
    OpenOn(line);
    QMetaObject::invokeMethod(form, [this] { form->Port.ClosePort(); }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_EQ(line.Requests().size(), 1u);
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), QStringLiteral("connected"));
    ExpectIdle();
    // with no port open, a call returns at once
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    ExpectIdle();
}

} // namespace
