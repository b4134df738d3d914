/*
 * Presses the panel's command buttons and setting spinners against a scripted heater and compares
 * the codes that reach the line with what the controls then show. Each test starts from a
 * connected panel with the connect sequence's requests already passed over, so only the codes its
 * own actions caused are compared. The heater's answers are arranged before an action, because a
 * handler waits for its reply and returns with the outcome already on screen. Tests about a press
 * during a wait hold the reply back and post the press, so that it lands inside that wait.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <set>

#include "support/PanelFixture.h"
#include "support/ScriptedLine.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {

using namespace std::chrono_literals;
using Codes = std::vector<std::uint8_t>;
using Write = ScriptedLine::Write;

// A heater that answers until told to fall silent; chosen commands answer with chosen values,
// once the line is released or not at all.
struct Heater {
    std::atomic<bool> answering = true;
    std::map<std::uint8_t, std::uint8_t> values;
    std::set<std::uint8_t> held;
    std::set<std::uint8_t> unanswered;
    // Declared last, so the fields its callback reads are built before it and destroyed after it.
    // The callback captures this, so a Heater must stay where it was built.
    ScriptedLine line{[this](int, const FrameContent& request) {
        // An empty list writes nothing back; the panel then sends the same code three times before
        // it gives up.
        if (!answering || unanswered.contains(request.command)) return std::vector<Write>{};
        const auto value = values.find(request.command);
        // A command without a chosen value is answered with 0. The last field keeps a held reply
        // back until line.Release().
        return std::vector<Write>{{0ms, ScriptedLine::Reply(request.command, value == values.end() ? 0 : value->second),
                                   held.contains(request.command)}};
    }};
};


class CommandsTest : public PanelFixture {
protected:
    void SetUp() override {
        CreateWindows({QString::fromStdString(heater.line.SlavePath())});
        ASSERT_TRUE(ShowAndConnect());
        // The connect sequence has sent codes of its own; without this they would head the first
        // Sent() of every test.
        sent = heater.line.Requests().size();
    }
    // Does not move the mark, so a second call returns the earlier codes again unless Mark() comes
    // between.
    Codes Sent() { return heater.line.CodesSince(sent); }
    void Mark() { sent = heater.line.Requests().size(); }
    QPushButton* Button(const QString& name) const { return form->findChild<QPushButton*>(name); }
    QProgressBar* Bar(const QString& name) const { return form->findChild<QProgressBar*>(name); }
    // Closes the window, answering "no" to the question before it; the names it asked about.
    QString CloseAnsweringNo() {
        // Stays empty when the window closes without asking, which is how a caller sees that no
        // actuator was on record.
        QString asked;
        form->Ask.ConfirmSwitchOff = [&](const QString& names) {
            asked = names;
            return false;
        };
        CloseWindow();
        return asked;
    }

    Heater heater;
    std::size_t sent = 0;
};

TEST_F(CommandsTest, EachOnButtonLocksAllButItsOffButtonAndFillsItsBar) {
    struct Case {
        QString onButton;
        QString offButton;
        QString bar;
        Command command;
    };
    const Case cases[] = {
        {"Button3", "Button4", "ProgressBar1", Command::GlowPlugOn},
        {"Button10", "Button9", "ProgressBar4", Command::WaterPumpOn},
        {"Button16", "Button15", "ProgressBar3", Command::FuelPumpOn},
        {"Button7", "Button8", "ProgressBar5", Command::TurbineOn},
    };
    for (const auto& c : cases) {
        // Passes over the off code that ended the previous case.
        Mark();
        Button(c.onButton)->click();
        EXPECT_EQ(Sent(), Codes{CodeOf(c.command)});
        EXPECT_EQ(EnabledCommandControls(), With(SettingSpinners, {c.offButton}));
        EXPECT_EQ(Bar(c.bar)->value(), 255);
        // Unlocks the next case's on button: click() does nothing on a disabled button.
        Button(c.offButton)->click();
    }
    // the next reading of a stopped heater adds STOP
    form->Button3Click();
    // The tick is run by hand so the reading happens here; the scripted heater's default answer of
    // 0 is the stopped mode.
    form->PollIndex = 0;
    form->Timer1Timer();
    EXPECT_EQ(EnabledCommandControls(), With(SettingSpinners, {"Button4", "Button2"}));
}

TEST_F(CommandsTest, EachOffButtonEmptiesItsBarAndUnlocks) {
    const std::tuple<QString, QString, Command> cases[] = {
        {"Button4", "ProgressBar1", Command::GlowPlugOff},
        {"Button9", "ProgressBar4", Command::WaterPumpOff},
        {"Button15", "ProgressBar3", Command::FuelPumpOff},
        {"Button8", "ProgressBar5", Command::TurbineOff},
    };
    for (const auto& [off, bar, command] : cases) {
        // The state of an actuator that is on is set up by hand, without any on command, so the
        // emptied bar and the unlocking can only come from the off handler.
        Bar(bar)->setValue(255);
        form->DisableAllControls();
        Button(off)->setEnabled(true);
        Mark();
        Button(off)->click();
        EXPECT_EQ(Sent(), Codes{CodeOf(command)});
        EXPECT_EQ(Bar(bar)->value(), 0);
        EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);
    }
}

// START and STOP hand the actuators to the heater's own program, so what was on by hand is no
// longer the panel's to switch off at the close; unless the heater did not confirm them.
TEST_F(CommandsTest, AConfirmedStartOrStopEndsTheRecordOfActuatorsOnByHand) {
    // The handlers themselves: with the glow plug on, the window leaves START and STOP disabled.
    const auto start = [](TForm1& panel) { panel.Button1Click(); };
    const auto stop = [](TForm1& panel) { panel.Button2Click(); };
    const std::tuple<void (*)(TForm1&), Command, bool> cases[] = {
        {start, Command::Start, true},
        {stop, Command::Stop, true},
        {stop, Command::Stop, false},
    };
    for (const auto& [press, command, confirmed] : cases) {
        SCOPED_TRACE(std::string(CommandName(CodeOf(command))) + (confirmed ? " confirmed" : " unanswered"));
        // The first case uses the window from SetUp; each later one finds it closed by the case
        // before and needs a new connection.
        if (!form->isVisible()) {
            CreateWindows({QString::fromStdString(heater.line.SlavePath())});
            ASSERT_TRUE(ShowAndConnect());
        }
        Button("Button3")->click();
        // Set only after the glow plug's on was confirmed, so START or STOP alone goes unanswered.
        if (!confirmed) heater.unanswered = {CodeOf(command)};
        press(*form);
        heater.unanswered.clear();
        // An empty name means the question was not asked. After the unanswered STOP the glow plug
        // is still on record, so the close asks about it.
        EXPECT_EQ(CloseAnsweringNo(), confirmed ? "" : "„СВЕЩ“");
    }
}

// The connect sequence switches everything off but leaves the bars; switching on afterwards, as
// any window does through the record, switches off only what the record holds and empties only
// that one's bar.
TEST_F(CommandsTest, SwitchingOnSwitchesOffOnlyTheOneLeftOnAndEmptiesOnlyItsBar) {
    Button("Button10")->click();
    // Makes the next tick run the connect sequence again, this time with the water pump's bar
    // full.
    form->Connected = false;
    form->Timer1Timer(); // the connect sequence switches all four off
    EXPECT_EQ(Bar("ProgressBar4")->value(), 255) << "the connect sequence leaves the bars alone";
    Mark();
    Button("Button3")->click();
    EXPECT_EQ(Sent(), Codes{CodeOf(Command::GlowPlugOn)});
    Mark();
    // 2 is the fuel pump. The glow plug is the one on record, so its off goes out first and the
    // fuel pump's on follows.
    form->SwitchActuatorOn(2);
    EXPECT_EQ(Sent(), (Codes{CodeOf(Command::GlowPlugOff), CodeOf(Command::FuelPumpOn)}));
    EXPECT_EQ(Bar("ProgressBar1")->value(), 0);
    EXPECT_EQ(Bar("ProgressBar3")->value(), 255);
    EXPECT_EQ(Bar("ProgressBar4")->value(), 255) << "kept until the water pump's own button is used";
    EXPECT_EQ(EnabledCommandControls(), With(SettingSpinners, {"Button15"}));
}

TEST_F(CommandsTest, TheOnIsNotSentWhenTheOffBeforeItGoesUnanswered) {
    Button("Button3")->click();
    heater.unanswered = {CodeOf(Command::GlowPlugOff)};
    Mark();
    form->SwitchActuatorOn(2);
    // Round brackets make three copies of the code; braces would make a list of two codes, 3 and
    // this one. Three tries of the off and no on after them show that the on was withheld.
    EXPECT_EQ(Sent(), Codes(3, CodeOf(Command::GlowPlugOff)));
    EXPECT_EQ(Bar("ProgressBar3")->value(), 0);
    heater.unanswered.clear();
    EXPECT_EQ(CloseAnsweringNo(), "„СВЕЩ“") << "the glow plug may still run";
}

TEST_F(CommandsTest, AnUnansweredOnCommandEmptiesTheBarAndTheLostConnectionUnlocks) {
    heater.answering = false;
    form->Button3Click();
    EXPECT_EQ(Sent().size(), 3u);
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
}

TEST_F(CommandsTest, WithoutAConnectionNoCommandSendsAnything) {
    // Only the panel's flag is cleared. The heater would still answer, so an empty Sent() is the
    // handlers' doing.
    form->Connected = false;
    const int before = form->UpDown1->Position();
    // the buttons are enabled: only the handlers' own check stops them
    for (const char* name : {"Button1", "Button2", "Button3", "Button4", "Button7", "Button8", "Button9", "Button10",
                             "Button15", "Button16", "Button11", "Button12"}) {
        ASSERT_TRUE(Button(name)->isEnabled()) << name;
        Button(name)->click();
    }
    for (UpDown* spinner : {form->UpDown1, form->UpDown4, form->UpDown5, form->UpDown3, form->UpDown6, form->UpDown2})
        spinner->Step(1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(form->UpDown1->Position(), before + 1) << "only the spinner moves";
    // The step moved the spinner but not the value that a failed step falls back to.
    EXPECT_EQ(form->LastGoodValue[IndexOf(Setting::FuelIgnition)], 70);
    EXPECT_EQ(form->ProgressBar1->value(), 0);
}

TEST_F(CommandsTest, AButtonPressedWhileAnotherExchangeWaitsGetsNothingSent) {
    heater.held = {CodeOf(Command::ReadVoltage)};
    // Posted, the press comes in the wait's first pass; the reply waits for it.
    QMetaObject::invokeMethod(form, [this] {
        form->Button3Click();
        heater.line.Release();
    }, Qt::QueuedConnection);
    EXPECT_EQ(form->Transact(Command::ReadVoltage, 0), 1);
    const Codes sent = Sent();
    // An empty list would pass the comparison below. The number of codes is left open, since a
    // held reply may cost repeated tries.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent, Codes(sent.size(), CodeOf(Command::ReadVoltage))) << "nothing for the button";
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    // The refused press still locks the controls down to its off button, though no on was sent and
    // the bar is empty.
    EXPECT_EQ(EnabledCommandControls(), With(SettingSpinners, {"Button4"}));
}

TEST_F(CommandsTest, StartSetsRunningEvenUnansweredAndStopBringsTheFlameBack) {
    heater.answering = false;
    form->Button1Click();
    EXPECT_EQ(Sent(), (Codes{0x30, 0x30, 0x30}));
    EXPECT_TRUE(form->Running) << "set after the exchange, whatever its result";
    heater.answering = true;
    // The unanswered START lost the connection, and STOP sends nothing without one.
    ASSERT_TRUE(ShowAndConnect());
    form->Running = true;
    form->Image1->setVisible(false);
    Mark();
    form->Button2Click();
    EXPECT_EQ(Sent(), Codes{0x31});
    EXPECT_FALSE(form->Running);
    // isHidden() asks about the picture alone; isVisible() would also be false whenever a parent
    // is not shown.
    EXPECT_FALSE(form->Image1->isHidden());
    EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);
}

TEST_F(CommandsTest, ASpinnerStepTakesTheValueTheHeaterKept) {
    form->UpDown1->SetPosition(70);
    form->LastGoodValue[IndexOf(Setting::FuelIgnition)] = 70;
    form->UpDown1->Step(1);
    EXPECT_EQ(form->UpDown1->Position(), 0 + 10) << "this heater keeps 0, which shows as the range's end";
    heater.values[CodeOf(Command::SetFuelIgnition)] = 71;
    form->UpDown1->SetPosition(70);
    Mark();
    form->UpDown1->Step(1);
    EXPECT_EQ(Sent(), Codes{0x40});
    EXPECT_EQ(form->UpDown1->Position(), 71);
    EXPECT_EQ(form->LastGoodValue[IndexOf(Setting::FuelIgnition)], 71);
    // 100 / 71 is 1.408, so the label follows the value the heater kept.
    EXPECT_EQ(form->Label17->text(), "1.41 Hz");
}

TEST_F(CommandsTest, AnUnconfirmedStepFallsBackToTheLastGoodValueNotTheReadBack) {
    form->LastGoodValue[IndexOf(Setting::FuelIgnition)] = 70;
    form->UpDown1->SetPosition(120); // a read-back moved it; the fall-back stays 70
    heater.answering = false;
    form->UpDown1->Step(1);
    EXPECT_EQ(Sent(), (Codes{0x40, 0x40, 0x40}));
    EXPECT_EQ(form->UpDown1->Position(), 70);
    // The step went from 120 to 121, and 100 / 121 is 0.826; the 70 it fell back to would read
    // 1.43.
    EXPECT_EQ(form->Label17->text(), "0.83 Hz") << "the label keeps the stepped position's frequency";
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
}

TEST_F(CommandsTest, AStepWhileAnotherExchangeWaitsFallsBackAtOnce) {
    heater.values[CodeOf(Command::SetTurbineBurn1)] = 6;
    heater.held = {CodeOf(Command::SetTurbineBurn1)};
    form->UpDown3->SetPosition(5);
    form->LastGoodValue[IndexOf(Setting::TurbineBurn1)] = 5;
    // the held arrow: a second step arrives while the first exchange waits; the reply waits for it
    int positionAfterSecond = -1;
    QMetaObject::invokeMethod(form, [&] {
        form->UpDown3->Step(1);
        positionAfterSecond = form->UpDown3->Position();
        heater.line.Release();
    }, Qt::QueuedConnection);
    // This step moves 5 to 6 and waits. The posted step runs inside that wait, is refused and
    // falls back to the last good 5; then the released reply brings 6. The posted call refers to
    // locals of this test, which are still alive at that point.
    form->UpDown3->Step(1);
    EXPECT_EQ(positionAfterSecond, 5);
    EXPECT_EQ(form->UpDown3->Position(), 6) << "the earlier step's kept value shows at its end";
    const Codes sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent, Codes(sent.size(), 0x46)) << "nothing for the second step";
}

TEST_F(CommandsTest, RunTimeOfNinetyMinutesReadsAsMinutes) {
    heater.values[CodeOf(Command::SetRunTime)] = 90;
    form->UpDown2->SetPosition(89);
    form->UpDown2->Step(1);
    EXPECT_EQ(form->UpDown2->Position(), 90);
    EXPECT_EQ(form->Label14->text(), "Минути");
    // The reply decides the position, so it must change too: with 90 still kept, the step to 91
    // would come back to 90. 90 is the last value shown in minutes.
    heater.values[CodeOf(Command::SetRunTime)] = 91;
    form->UpDown2->Step(1);
    EXPECT_EQ(form->Label14->text(), "Непрекъснато");
}

TEST_F(CommandsTest, WriteAndResetButtonsSendTheirSequencesAndRebuildTheLog) {
    const Codes readBack{0x60, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x57};
    Codes write{0x40, 0x41, 0x42, 0x45, 0x46, 0x47, 0x49, 0x4B};
    write.insert(write.end(), readBack.begin(), readBack.end());
    Codes reset{0x4C};
    reset.insert(reset.end(), readBack.begin(), readBack.end());

    // The scripted heater does not remember what is written to it, so the run time read back is
    // set here. 33 now and 44 later tell a rebuilt log from one left over.
    heater.values[CodeOf(Command::GetRunTime)] = 33;
    form->Memo1->clear();
    form->Button11Click();
    EXPECT_EQ(Sent(), write);
    EXPECT_EQ(form->Memo1->document()->lineCount(), 8);
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith("Време на Работа = 33"));
    EXPECT_EQ(EnabledCommandControls(), AllButTurbineIgnition);

    heater.values[CodeOf(Command::GetRunTime)] = 44;
    Mark();
    form->Button12Click();
    EXPECT_EQ(Sent(), reset);
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith("Време на Работа = 44"));
}

} // namespace
