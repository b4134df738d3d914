#include <QComboBox>
#include <QLabel>
#include <optional>
#include <random>

#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"
#include "widgets/UpDown.h"

namespace {

using namespace std::chrono_literals;

const QString NoConnection = QStringLiteral("НЯМА ВРЪЗКА С ПЕЧКАТА");

enum class Outcome { Connects, StaysDisconnected, Either };

struct HeaterFault {
    const char* name;
    FaultSettings faults;
    Outcome outcome;
    // Rows that must fail get a short reply time-out so sixteen failing exchanges stay quick.
    int replyTimeoutMs;
};

const HeaterFault HeaterFaults[] = {
    {"silence", {.silent = true}, Outcome::StaysDisconnected, 40},
    {"dropped", {.drop = 1}, Outcome::StaysDisconnected, 40},
    {"corrupted", {.corrupt = 1}, Outcome::StaysDisconnected, 40},
    {"wrong command", {.wrongCommand = 1}, Outcome::StaysDisconnected, 40},
    // The stopped mode is 0, so both value bytes are 0x0D; sent at the line's pace, the receiver
    // cuts the mode reply at the first of them.
    {"0x0D in a value byte", {.crInValue = 1, .paced = true}, Outcome::StaysDisconnected, 40},
    {"split", {.split = 1}, Outcome::Connects, 300},
    {"paced at 9600 baud", {.paced = true}, Outcome::Connects, 300},
    {"some late", {.late = 0.2}, Outcome::Either, 300},
    {"garbage bursts", {.garbage = 0.5}, Outcome::Either, 300},
    {"a bit of everything", {.drop = 0.05,
      .corrupt = 0.05,
      .wrongCommand = 0.05,
      .split = 0.05,
      .late = 0.05,
      .crInValue = 0.05,
      .garbage = 0.05}, Outcome::Either, 300},
};

class FaultMatrix : public PanelFixture {};

TEST_F(FaultMatrix, EachHeaterFaultShowsItsStateAndThePanelRecoversWhenItAnswersAgain) {
    for (const auto& row : HeaterFaults) {
        SCOPED_TRACE(row.name);
        HeaterServerOptions options;
        options.faults = row.faults;
        HeaterServer heater(std::make_unique<PseudoTerminal>(), options);
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        ShowWithoutPolling();
        form->Timer2.setInterval(row.replyTimeoutMs);
        form->Timer1Timer();
        if (row.outcome == Outcome::Connects) {
            EXPECT_TRUE(form->Connected);
            EXPECT_TRUE(form->LabelPechka->text().startsWith("ПЕЧКА РЕЖИМ 0"));
        } else if (row.outcome == Outcome::StaysDisconnected) {
            EXPECT_FALSE(form->Connected);
            EXPECT_EQ(form->LabelPechka->text(), NoConnection);
        }
        EXPECT_FALSE(form->Busy);

        heater.SetFaults({});
        form->Timer2.setInterval(300);
        form->Connected = false;
        form->Timer1Timer();
        EXPECT_TRUE(form->Connected) << "no recovery once the heater answers again";
        EXPECT_EQ(form->UpDown1->Position(), 120) << "the settings are read back";
        form->close();
    }
}

struct LineFault {
    const char* name;
    // What the far end writes in answer to the first request; later requests are answered well.
    std::function<std::vector<ScriptedLine::Write>(const FrameContent&)> firstAnswer;
    // How many exchanges the bad bytes may spoil before one must succeed again; none for bytes
    // that spoil exchanges for as long as the machine needs to carry them, where only the
    // recovery is checked.
    std::optional<int> exchangesSpoilt;
};

const LineFault LineFaults[] = {
    {"two replies in one chunk",
     [](const FrameContent& request) {
         auto bytes = ScriptedLine::Reply(request.command);
         const auto again = ScriptedLine::Reply(request.command);
         bytes.insert(bytes.end(), again.begin(), again.end());
         return std::vector<ScriptedLine::Write>{{0ms, bytes}};
     },
     0},
    {"1 MB of garbage",
     [](const FrameContent& request) {
         std::mt19937 random(7);
         std::vector<std::uint8_t> garbage(1 << 20);
         for (auto& byte : garbage) byte = std::uint8_t(random());
         return std::vector<ScriptedLine::Write>{{0ms, garbage}, {20ms, ScriptedLine::Reply(request.command)}};
     },
     // a megabyte takes as long as a busy machine needs to carry it through a pseudo-terminal
     std::nullopt},
};

TEST_F(FaultMatrix, BadBytesOnTheLineAreDroppedAndTheNextExchangeSucceeds) {
    for (const auto& row : LineFaults) {
        SCOPED_TRACE(row.name);
        ScriptedLine line([&row](int index, const FrameContent& request) {
            if (index == 0) return row.firstAnswer(request);
            return std::vector<ScriptedLine::Write>{{0ms, ScriptedLine::Reply(request.command, 3)}};
        });
        CreateWindows({QString::fromStdString(line.SlavePath())});
        ShowWithoutPolling();
        form->Connected = true;
        // Only a safety net for the slow row, some three minutes of failed exchanges.
        constexpr int MostExchanges = 200;
        const int mostSpoilt = row.exchangesSpoilt.value_or(MostExchanges);
        int spoilt = 0;
        while (form->Transact(Command::QueryMode, 0) != 1) ASSERT_LE(++spoilt, mostSpoilt) << "no recovery";
        EXPECT_EQ(form->ReplyValue, 3) << "the value is the good reply's, never the garbage's";
        EXPECT_GE(line.Requests().size(), 2u) << "the bad bytes must have cost an attempt";
        EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 1);
        form->close();
    }
}

// A pseudo-terminal's number goes to the next one opened, perhaps another program's terminal: the
// panel leaves it and does not wait for it.
TEST_F(FaultMatrix, ADeviceRemovedMidTransactionIsLeftAndAnotherPortCanBePicked) {
    auto doomed = std::make_unique<PseudoTerminal>();
    HeaterServer heater(std::make_unique<PseudoTerminal>());
    const QString doomedPath = QString::fromStdString(doomed->SlavePath());
    CreateWindows({doomedPath, QString::fromStdString(heater.SlavePath())}, doomedPath);
    ShowWithoutPolling();
    form->Connected = true;
    QMetaObject::invokeMethod(form, [&] { doomed->CloseMaster(); }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::QueryMode, 0), 0);
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), NoConnection);
    ASSERT_TRUE(WaitUntil([this] { return !form->Port.PortOpen(); }));
    EXPECT_FALSE(form->WaitingForPort());
    form->Timer1Timer();
    EXPECT_FALSE(form->Connected);

    Form2->ComboBox1->setCurrentIndex(1);
    form->Config1Click();
    form->Timer1.SetEnabled(false);
    form->Timer1Timer();
    EXPECT_TRUE(form->Connected);
}

} // namespace
