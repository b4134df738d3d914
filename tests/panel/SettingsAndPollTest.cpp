/*
 * Runs the bulk settings read, the bulk settings write and the poll tick against a scripted
 * heater, then compares the exact command codes the heater received with the state left in the
 * form. The window is shown without polling, so a tick happens only when a test calls Timer1Timer
 * itself and the code lists stay predictable. The order of the codes is part of what is checked,
 * so a change to the connect sequence or the poll order has to be matched here.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <map>
#include <set>

#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"
#include "widgets/UpDown.h"

namespace {

using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;

// Answers every request; the values of chosen commands are the test's.
ScriptedLine::Script Answering(std::map<std::uint8_t, std::uint8_t> values, const std::atomic<bool>* on = nullptr) {
    // The script owns its copy of the value table but only borrows the flag, so the flag must
    // outlive the line. While the flag is false a request gets no reply at all; otherwise a
    // command absent from the table is answered with 0.
    return [values = std::move(values), on](int, const FrameContent& request) {
        if (on && !*on) return std::vector<ScriptedLine::Write>{};
        const auto found = values.find(request.command);
        return std::vector<ScriptedLine::Write>{
            {0ms, ScriptedLine::Reply(request.command, found == values.end() ? 0 : found->second)}};
    };
}


class OnLine : public PanelFixture {
protected:
    void Open(ScriptedLine& line) {
        CreateWindows({QString::fromStdString(line.SlavePath())});
        ShowWithoutPolling();
        ASSERT_TRUE(form->Port.PortOpen());
    }
    // Positions come in the numeric order of Setting, the same order in which the expected arrays
    // are written.
    std::array<int, 7> Positions() const {
        std::array<int, 7> positions{};
        for (int s = 0; s < 7; ++s) positions[s] = form->SpinnerOf(Setting(s))->Position();
        return positions;
    }
};

// What the spinners hold before anything is read or set, and also the starting content of
// LastGoodValue.
const std::array<int, 7> DesignPositions{70, 70, 70, 5, 5, 5, 60};

TEST_F(OnLine, ReadAllSettingsReadsInOrderClampsAndLeavesTheFallBacks) {
    ScriptedLine line(Answering({{0x50, 120}, {0x51, 150}, {0x52, 0}, {0x53, 7}, {0x54, 11}, {0x55, 3}, {0x57, 95}}));
    Open(line);
    form->ReadAllSettings();
    // One 0x60 exchange comes before the seven reads. Replies outside a spinner's range then end
    // at its limit: 150 becomes 100, 0 becomes 10 and 11 becomes 10.
    EXPECT_EQ(line.CodesSince(), (Codes{0x60, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x57}));
    EXPECT_EQ(Positions(), (std::array<int, 7>{120, 100, 10, 7, 10, 3, 95}));
    EXPECT_EQ(form->Edit4->text(), "100");
    EXPECT_EQ(form->LastGoodValue, DesignPositions);
    form->UpdateFrequencyLabels();
    // The third setting was clamped from 0 to 10, and 100 / 10 gives 10 Hz.
    EXPECT_EQ(form->Label20->text(), "10 Hz");
}

TEST_F(OnLine, WriteAllSettingsSendsEveryPositionInOrder) {
    ScriptedLine line(Answering({}));
    Open(line);
    form->UpDown1->SetPosition(5); // clamped to 10: the write sends the end value
    form->UpDown2->SetPosition(99);
    form->WriteAllSettings();
    const auto requests = line.Requests();
    EXPECT_EQ(line.CodesSince(), (Codes{0x40, 0x41, 0x42, 0x45, 0x46, 0x47, 0x49}));
    std::vector<int> values;
    // Decoding each frame checks the value sent along with the command code.
    for (const auto& request : requests) values.push_back(CheckRequest(request.frame)->value);
    EXPECT_EQ(values, (std::vector<int>{10, 70, 70, 5, 5, 5, 99}));
    EXPECT_EQ(Positions(), (std::array<int, 7>{10, 70, 70, 5, 5, 5, 99}));
    EXPECT_EQ(form->LastGoodValue, DesignPositions);
}

TEST_F(OnLine, TheFirstTickConnectsFillsInAndThenEachTickReadsOneValue) {
    ScriptedLine line(Answering({{0x3B, 150}, {0x3C, 60}, {0x50, 120}}));
    Open(line);
    form->Timer1Timer();
    // Sixteen exchanges make up the connection: eight queries, then the 0x60 and seven reads of
    // the settings. The closing 0x32 is the tick's own poll step, which moves PollIndex from 0 to
    // 1.
    EXPECT_EQ(line.CodesSince(), (Codes{0x32, 0x36, 0x38, 0x3F, 0x44, 0x3A, 0x3B, 0x3C, 0x60, 0x50,
                                               0x51, 0x52, 0x53, 0x54, 0x55, 0x57, 0x32}));
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->PollIndex, 1);
    EXPECT_EQ(form->LabelPechka->text(), "ПЕЧКА РЕЖИМ 0 СТОП");
    EXPECT_EQ(form->Label11->text(), "56c");
    EXPECT_EQ(form->UpDown1->Position(), 120);
    EXPECT_TRUE(form->Timer3.Enabled());
    const std::size_t before = line.Requests().size();
    for (int tick = 0; tick < 4; ++tick) form->Timer1Timer();
    // Polling goes round 0x32, 0x3B, 0x3C. Starting at index 1, four ticks take the index through
    // 2, 0 and 1 back to 2.
    EXPECT_EQ(line.CodesSince(before), (Codes{0x3B, 0x3C, 0x32, 0x3B}));
    EXPECT_EQ(form->PollIndex, 2);
}

TEST_F(OnLine, AHeaterThatAnswersFromTheSecondTickIsConnectedThen) {
    std::atomic<bool> answering = false;
    ScriptedLine line(Answering({}, &answering));
    Open(line);
    const int replyTimeoutMs = form->Timer2.interval();
    form->Timer2.setInterval(20); // the same engine, only a shorter wait per attempt
    form->Timer1Timer();
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->PollIndex, 1);
    // That makes 48 frames. The poll step that would follow is not sent while the heater is
    // silent, although PollIndex already stands at 1.
    EXPECT_EQ(line.Requests().size(), 16u * 3u) << "every exchange of the connect sequence tries three times";
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
    answering = true;
    form->Timer2.setInterval(replyTimeoutMs); // the replies that come must come inside the wait
    const std::size_t before = line.Requests().size();
    form->Timer1Timer();
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->PollIndex, 1);
    const Codes codes = line.CodesSince(before);
    ASSERT_EQ(codes.size(), 17u);
    EXPECT_EQ(codes.front(), 0x32);
    // Connecting late starts the poll round afresh: the step after the sequence is 0x32 again, not
    // the 0x3B that index 1 would give.
    EXPECT_EQ(codes.back(), 0x32);
}

TEST_F(OnLine, ABurningHeaterLeavesOnlyStopAndTheSettingSpinnersAfterConnecting) {
    for (std::uint8_t mode : {1, 2, 3}) {
        ScriptedLine line(Answering({{0x32, mode}}));
        Open(line);
        form->Timer1Timer();
        EXPECT_EQ(EnabledCommandControls(), With(SettingSpinners, {"Button2"})) << int(mode);
        // The line lives for one pass of the loop, so the window using it is closed first.
        form->close();
    }
}

TEST_F(OnLine, NoTickRunsWhileATransactionWaitsOrNoPortIsOpen) {
    ScriptedLine line(Answering({}));
    Open(line);
    form->Busy = true;
    form->Timer1Timer();
    // Busy is cleared before the port closes, so the second tick can be held back only by the
    // missing port.
    form->Busy = false;
    form->Port.ClosePort();
    form->Timer1Timer();
    EXPECT_TRUE(line.Requests().empty());
    EXPECT_EQ(form->PollIndex, 0);
}

} // namespace
