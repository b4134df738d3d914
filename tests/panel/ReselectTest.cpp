#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "link/PortUnit.h"
#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"

namespace {

class ReselectTest : public PanelFixture {};

TEST_F(ReselectTest, PickingTheSamePortClosesItForHalfASecondAndReopensIt) {
    ScriptedLine line(ScriptedLine::AnswerEverything());
    CreateWindows({PathOf(line)});
    ASSERT_TRUE(ShowAndConnect());
    bool releasedMeanwhile = false;
    // The port is closed only in the pause, whose passes dispatch the watch.
    When(form, [this] { return !form->Port.PortOpen(); },
         [&] { releasedMeanwhile = CanOpenExclusively(line.SlavePath()); });
    QElapsedTimer elapsed;
    elapsed.start();
    form->Config1Click();
    EXPECT_GE(elapsed.elapsed(), 500);
    EXPECT_EQ(dialogsSeen, QStringList{"Form2"});
    EXPECT_TRUE(releasedMeanwhile);
    EXPECT_TRUE(form->Port.PortOpen());
    EXPECT_FALSE(CanOpenExclusively(line.SlavePath()));
    EXPECT_TRUE(form->Connected) << "a port change leaves the connection as it was";
    EXPECT_TRUE(form->Timer1.Enabled());
}

// An off owed to the heater left behind used to go to the next heater at the close, and the first
// one's glow plug stayed on.
TEST_F(ReselectTest, WhatTheHeaterLeftIsOwedGoesToItBeforeThePortChanges) {
    ScriptedLine first(ScriptedLine::AnswerEverything()), second(ScriptedLine::AnswerEverything());
    CreateWindows({PathOf(first), PathOf(second)}, PathOf(first));
    ASSERT_TRUE(ShowAndConnect());
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(form->ActuatorLeftOn());
    const auto sentToFirst = first.Requests().size();
    Form2->ComboBox1->setCurrentIndex(1);
    form->Config1Click();
    EXPECT_EQ(first.CodesSince(sentToFirst), std::vector{CodeOf(Command::GlowPlugOff)});
    EXPECT_FALSE(form->ActuatorLeftOn());
    bool asked = false;
    form->Ask.ConfirmSwitchOff = [&](const QString&) { return asked = true; };
    ASSERT_TRUE(WaitUntil([&] { return !second.Requests().empty() && !form->Busy; }));
    const auto sentToSecond = second.Requests().size();
    CloseWindow();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(second.CodesSince(sentToSecond).empty()) << "nothing owed to the second heater at the close";
}

TEST_F(ReselectTest, APortThatFailsToOpenShowsTheErrorAndNoConnection) {
    ScriptedLine line(ScriptedLine::AnswerEverything());
    CreateWindows({PathOf(line)});
    ASSERT_TRUE(ShowAndConnect());
    PortUnit otherProgram;
    // another program takes the port while the dialog is open
    QObject::connect(Form2, &QDialog::finished, [&] {
        form->Port.ClosePort();
        otherProgram.OpenPort(line.SlavePath());
    });
    form->Config1Click();
    EXPECT_EQ(dialogsSeen, (QStringList{"Form2", "Form4"}));
    EXPECT_EQ(Form4->parentWidget(), form) << "owned, so it gets no taskbar button of its own";
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
    EXPECT_TRUE(form->Timer1.Enabled());
    const auto before = line.Requests().size();
    form->Timer1Timer();
    EXPECT_EQ(line.Requests().size(), before) << "ticks do nothing without a port";
}

TEST_F(ReselectTest, AWaitingTransactionGoesOnOnTheNewPort) {
    ScriptedLine silent(ScriptedLine::Silent()), answering(ScriptedLine::AnswerEverything(7));
    CreateWindows({PathOf(silent), PathOf(answering)}, PathOf(silent));
    ShowWithoutPolling();
    form->Connected = true;
    // Posted, the pick comes in the wait's first pass.
    QMetaObject::invokeMethod(form, [this] {
        Form2->ComboBox1->setCurrentIndex(1);
        form->Config1Click();
    }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 1);
    EXPECT_EQ(form->ReplyValue, 7);
    EXPECT_EQ(silent.Requests().size(), 1u);
    EXPECT_GE(answering.Requests().size(), 1u);
    EXPECT_LE(silent.Requests().size() + answering.Requests().size(), 3u) << "only the remaining attempts";
    EXPECT_FALSE(form->Busy);
}

TEST_F(ReselectTest, AWaitingTransactionEndsWhenTheNewPortFailsToOpen) {
    ScriptedLine line(ScriptedLine::Silent());
    CreateWindows({PathOf(line)});
    ShowWithoutPolling();
    form->Connected = true;
    PortUnit otherProgram;
    QObject::connect(Form2, &QDialog::finished, [&] {
        form->Port.ClosePort();
        otherProgram.OpenPort(line.SlavePath());
    });
    QMetaObject::invokeMethod(form, [this] { form->Config1Click(); }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 0);
    EXPECT_FALSE(form->Busy);
    EXPECT_FALSE(form->Timer2.Enabled());
    otherProgram.ClosePort();
}

// Picking a port again while an earlier pick still waits out its half second: the user ends with
// the port chosen last, held once, and the program ends cleanly. Gives the first broken promise.
class OverlappingReselections : public PanelFixture {
protected:
    int Run() {
        HeaterServer first(std::make_unique<PseudoTerminal>()), second(std::make_unique<PseudoTerminal>());
        const QString firstPath = QString::fromStdString(first.SlavePath());
        CreateWindows({firstPath, QString::fromStdString(second.SlavePath())}, firstPath);
        if (!ShowAndConnect()) return 10;
        Form2->ComboBox1->setCurrentIndex(1);
        When(form, [this] { return !form->Port.PortOpen(); }, [this] {
            Form2->ComboBox1->setCurrentIndex(0);
            form->Config1Click();
        });
        form->Config1Click();
        if (dialogsSeen != QStringList{"Form2", "Form2"}) return 11;
        if (!form->Port.PortOpen() || CanOpenExclusively(first.SlavePath())) return 12;
        if (!CanOpenExclusively(second.SlavePath())) return 13;
        // No poll may go out meanwhile; on a loaded machine the on may be sent more than once.
        form->Timer1.SetEnabled(false);
        first.ClearReceived();
        second.ClearReceived();
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        const auto heard = first.ReceivedCommands();
        const auto glowPlugOn = [](std::uint8_t code) { return code == CodeOf(Command::GlowPlugOn); };
        if (heard.empty() || !std::ranges::all_of(heard, glowPlugOn)) return 14;
        if (!second.ReceivedCommands().empty()) return 15;
        if (form->ProgressBar1->value() != 255) return 16;
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        CloseWindow();
        DestroyWindows();
        return 0;
    }
};

TEST_F(OverlappingReselections, EndWithThePortChosenLastOpenOnceAndACleanExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit: the windows are gone by then, and the toolkit's font cache, which lives as long as
    // the application this child never ends, is no leak to report.
    EXPECT_EXIT(
        {
            const int code = Run();
            RemoveTemporaryFolders();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
