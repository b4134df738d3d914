// Closing the panel with an actuator switched on by hand, against the simulated heater.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <qpa/qwindowsysteminterface.h>

#include "link/PortUnit.h"
#include "program/CloseOnSignal.h"
#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/PlatformInput.h"

namespace {

using namespace std::chrono_literals;

// Inside the 300 ms the panel waits for a reply, so every exchange waits a quarter of a second.
const FaultSettings SlowReplies{.turnaround = 250ms};

// Each test starts with a panel connected to a simulated heater over a pseudo-terminal. It clicks
// real buttons, closes the window in some way, then compares what the panel did with the commands
// the heater received and the switches it ended up with.
class CloseSafetyTest : public PanelFixture {
protected:
    void SetUp() override {
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        ASSERT_TRUE(ShowAndConnect());
        // With the poll timer off, the heater receives only what the test causes, so a test can
        // compare the exact list of commands.
        form->Timer1.SetEnabled(false);
    }
    bool GlowPlugOn() { return Switches().glowPlug; }
    // Asks the heater itself, not the panel, what is on. The state is copied inside the callback,
    // so no reference to the controller is kept.
    Actuators Switches() {
        Actuators on;
        heater.WithController([&](HeaterController& controller) { on = controller.Switches(); });
        return on;
    }
    // A fresh panel connected to a heater that answers at once.
    void Reconnect() {
        // Done before the early return as well: a panel that is still open must not keep the
        // faults of the case before.
        heater.SetFaults({});
        if (form->isVisible()) return;
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        ASSERT_TRUE(ShowAndConnect());
    }
    // from is the number of commands counted earlier and must not exceed the present number. With
    // 3 counted before and 5 now, the last two are returned.
    std::vector<std::uint8_t> SentSince(std::size_t from) const {
        const auto all = heater.ReceivedCommands();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    HeaterServer heater{std::make_unique<PseudoTerminal>()};
};

TEST_F(CloseSafetyTest, TheQuestionDefaultsToSwitchingOffAndYesSendsTheOffBeforeClosing) {
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(GlowPlugOn());
    // Counted after the switch-on, so that command does not appear among those sent by the close.
    const auto sent = heater.ReceivedCommands().size();
    // The real message box has to stay open here, because the test reads its text and presses the
    // key itself.
    StopAnsweringDialogs();
    QString question;
    // Set before CloseWindow(), which waits for the box; the timer fires in the box's event loop.
    // If no box is open, question stays empty and the check on it fails.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        question = box->text();
        QTest::keyClick(box, Qt::Key_Return); // the default answer
    });
    CloseWindow();
    EXPECT_TRUE(question.contains("„СВЕЩ“")) << question.toStdString();
    EXPECT_EQ(SentSince(sent), std::vector{CodeOf(Command::GlowPlugOff)});
    EXPECT_FALSE(GlowPlugOn());
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_EQ(SavedSettings().value("Port").toString(), QString::fromStdString(heater.SlavePath()));
}

TEST_F(CloseSafetyTest, NoLeavesTheActuatorOnAndSendsNothing) {
    QString asked;
    // Replaces the message box: the names it would show are kept, and false means that the user
    // chose to leave the actuator on.
    form->Ask.ConfirmSwitchOff = [&](const QString& names) {
        asked = names;
        return false;
    };
    QTest::mouseClick(form->Button16, Qt::LeftButton);
    const auto sent = heater.ReceivedCommands().size();
    CloseWindow();
    EXPECT_EQ(asked, "„ГОРИВНА ПОМПА“");
    EXPECT_TRUE(SentSince(sent).empty());
    EXPECT_FALSE(form->Port.PortOpen());
}

TEST_F(CloseSafetyTest, NothingIsAskedWhenTheActuatorWasSwitchedOffAgain) {
    bool asked = false;
    // The assignment is also the return value, so this both notes the question and answers yes.
    form->Ask.ConfirmSwitchOff = [&](const QString&) { return asked = true; };
    QTest::mouseClick(form->Button7, Qt::LeftButton);
    QTest::mouseClick(form->Button8, Qt::LeftButton);
    const auto sent = heater.ReceivedCommands().size();
    CloseWindow();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(SentSince(sent).empty());
}

TEST_F(CloseSafetyTest, ATerminationSignalSwitchesOffWithoutAsking) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // The first signal closes the window, so the second pass needs a new one. The hook and the
        // signal handling below are set up again for the same reason: form now points to another
        // window.
        if (!form->isVisible()) {
            CreateWindows({QString::fromStdString(heater.SlavePath())});
            ASSERT_TRUE(ShowAndConnect());
        }
        bool asked = false;
        form->Ask.ConfirmSwitchOff = [&](const QString&) { return asked = true; };
        CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        ASSERT_TRUE(GlowPlugOn());
        const auto sent = heater.ReceivedCommands().size();
        std::raise(signal);
        // The close is waited for and not expected at once, because it may need the event loop to
        // run after raise() returns.
        ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }));
        EXPECT_FALSE(asked);
        EXPECT_EQ(SentSince(sent), std::vector{CodeOf(Command::GlowPlugOff)});
        EXPECT_FALSE(GlowPlugOn());
    }
}

TEST_F(CloseSafetyTest, ATerminationSignalDuringThePortDialogClosesItAndOpensNoPort) {
    StopAnsweringDialogs();
    CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
    // Config1Click() does not return while the port dialog is open, so the signal is raised by a
    // timer from inside it.
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    form->Config1Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
}

enum class Closing { AnsweredYes, Signal };

// Closes the window, or raises the signal, from inside whatever wait the panel is in when `arrived`
// first holds.
void CloseWhen(TForm1* form, Closing how, std::function<bool()> arrived) {
    // Captures by value, because the action runs after this function has returned and its
    // parameters are gone.
    When(form, std::move(arrived), [=] {
        if (how == Closing::Signal) std::raise(SIGTERM);
        else form->close();
    });
}

TEST_F(CloseSafetyTest, ACloseOrSignalDuringAWaitSwitchesOffOnceTheWaitIsOver) {
    enum class During { Poll, ReselectionPause };
    // Two ways of closing times two kinds of wait give four cases.
    const std::tuple<Closing, During, const char*> cases[] = {
        {Closing::AnsweredYes, During::Poll, "close answered yes while a poll waits"},
        {Closing::Signal, During::Poll, "SIGTERM while a poll waits"},
        {Closing::AnsweredYes, During::ReselectionPause, "close answered yes in the reselection pause"},
        {Closing::Signal, During::ReselectionPause, "SIGTERM in the reselection pause"},
    };
    for (const auto& [how, during, name] : cases) {
        SCOPED_TRACE(name);
        Reconnect();
        CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
        bool asked = false, askedWhileWaiting = false;
        form->Ask.ConfirmSwitchOff = [&](const QString&) {
            asked = true;
            // Busy is read at the moment of the question, which shows whether it was asked in the
            // middle of an exchange.
            askedWhileWaiting = form->Busy;
            return true;
        };
        QTest::mouseClick(form->Button10, Qt::LeftButton);
        ASSERT_TRUE(Switches().waterPump);
        // Slowed only after the click, so switching the pump on is already finished and the next
        // exchange is the one that takes long.
        heater.SetFaults(SlowReplies);
        const auto sent = heater.ReceivedCommands().size();
        if (during == During::Poll) {
            // Armed before the timer is started, so the start of the first exchange cannot be
            // missed.
            CloseWhen(form, how, [this] { return form->Busy; });
            form->Timer1.SetEnabled(true);
        } else {
            // In this case the sign of the pause is that the port is closed: the old one has been
            // left and no other is open yet.
            CloseWhen(form, how, [this] { return !form->Port.PortOpen(); });
            form->Config1Click();
        }
        ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }));
        // A reselection delivers the off to the heater it leaves before its pause: nothing is
        // left on to ask about.
        EXPECT_EQ(asked, how == Closing::AnsweredYes && during == During::Poll);
        EXPECT_FALSE(askedWhileWaiting);
        const auto received = SentSince(sent);
        // Searched for and not compared as a whole list, because polls can be received around the
        // off command.
        EXPECT_NE(std::find(received.begin(), received.end(), CodeOf(Command::WaterPumpOff)), received.end());
        EXPECT_EQ(Switches(), Actuators{}) << "at the heater";
        EXPECT_FALSE(form->Port.PortOpen());
        EXPECT_FALSE(form->Timer1.Enabled());
    }
}

// A window system's close and clicks arrive in Qt's queue of platform events; one that was run
// inside a waiting exchange found every command refused, and a dialog it opened held the exchange,
// and every off owed behind it, for as long as it stayed open.
TEST_F(CloseSafetyTest, AClickAndAWindowManagersCloseInsideAWaitAreHandledOnceTheWaitIsOver) {
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(GlowPlugOn());
    // Starts as true, so the check at the end also fails if the question is never asked.
    bool askedWhileWaiting = true;
    form->Ask.ConfirmSwitchOff = [&](const QString&) {
        askedWhileWaiting = form->Busy;
        return true;
    };
    heater.SetFaults(SlowReplies);
    QWindow* window = form->windowHandle();
    ASSERT_NE(window, nullptr);
    // "Изключи" of the glow plug.
    When(form, [this] { return form->Busy; }, [this] { ClickAsThePlatformDoes(form->Button4); });
    form->Timer1.SetEnabled(true);
    // Waits for the heater's own switch to go off, which proves that the delayed click was not
    // lost.
    ASSERT_TRUE(WaitUntil([this] { return !GlowPlugOn(); }));
    EXPECT_FALSE(form->ActuatorLeftOn()) << "the click's off was sent once the poll was answered";

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(GlowPlugOn());
    const auto sent = heater.ReceivedCommands().size();
    When(form, [this] { return form->Busy; }, [&] {
        // Asynchronous delivery puts the close into the platform queue and returns; a synchronous
        // one would handle it here, inside the wait.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
    });
    ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }));
    EXPECT_FALSE(askedWhileWaiting);
    // Only the last command is compared, since the running poll sends commands of its own before
    // it.
    EXPECT_EQ(SentSince(sent).back(), CodeOf(Command::GlowPlugOff));
    EXPECT_FALSE(GlowPlugOn());
}

TEST_F(CloseSafetyTest, AnOffTheHeaterNeverAnswersIsReportedBeforeClosing) {
    for (const Closing how : {Closing::AnsweredYes, Closing::Signal}) {
        SCOPED_TRACE(how == Closing::Signal ? "signal" : "close");
        Reconnect();
        CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        // Silenced after the click, so the plug is known to be on and only the off command goes
        // unanswered.
        heater.SetFaults({.silent = true});
        // Removes whatever dialogs were noted while connecting, so the list holds just those of
        // this close.
        dialogsSeen.clear();
        testing::internal::CaptureStderr();
        if (how == Closing::Signal) std::raise(SIGTERM);
        else CloseWindow();
        ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }));
        const std::string errors = testing::internal::GetCapturedStderr();
        // Nobody may be there to answer a box after a signal, so the report must go to standard
        // error; an ordinary close reports in a dialog after the question.
        if (how == Closing::Signal) {
            EXPECT_TRUE(dialogsSeen.isEmpty()) << dialogsSeen.join(' ').toStdString();
            EXPECT_NE(errors.find("„СВЕЩ“"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(dialogsSeen, (QStringList{"SwitchOffQuestion", "OffUnanswered"}));
            EXPECT_EQ(errors.find("„СВЕЩ“"), std::string::npos) << "told in the box, not on standard error";
        }
        // The off command must have reached the heater even though no answer came back.
        EXPECT_EQ(SentSince(0).back(), CodeOf(Command::GlowPlugOff));
    }
}

TEST_F(CloseSafetyTest, ATerminationSignalClosesTheStartUpErrorBox) {
    // A list stored where a single name belongs. It is written before the windows are created, so
    // the new panel meets it when it starts.
    SavedSettings().setValue("Port", QStringList{"a", "b"}); // unreadable as a port name
    CreateWindows({QString::fromStdString(heater.SlavePath())});
    StopAnsweringDialogs();
    CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    bool leftOpen = false;
    QTimer::singleShot(10000, form, [&] { // so a box the signal missed fails the test instead of hanging it
        if (QWidget* box = QApplication::activeModalWidget()) {
            leftOpen = true;
            box->close();
        }
    });
    // The box opens during this call, so the timers for the signal and for the time-out have to be
    // running already.
    form->show();
    EXPECT_FALSE(leftOpen);
    // Closed inside the showing, the window was mapped again by the rest of it: black, and deaf
    // to a second signal.
    EXPECT_TRUE(WaitUntil([this] {
        // The widget and its native window are checked separately, because the widget can count as
        // hidden while the native window is still shown.
        return !form->isVisible() && (!form->windowHandle() || !form->windowHandle()->isVisible());
    }));
}

TEST_F(CloseSafetyTest, ATerminationSignalDuringThePortErrorLeavesThePollOff) {
    PortUnit otherProgram;
    // another program takes the port while the port dialog is open
    QObject::connect(Form2, &QDialog::finished, [&] {
        // The panel's port is closed first, so the other unit can take it before the panel goes on
        // with the accepted dialog.
        form->Port.ClosePort();
        otherProgram.OpenPort(heater.SlavePath());
    });
    StopAnsweringDialogs();
    CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
    auto* answer = new QTimer(form);
    // The two dialogs open one after the other inside a single call, so a repeating timer looks at
    // whichever is on top: it accepts Form2 and raises the signal once Form4 appears.
    QObject::connect(answer, &QTimer::timeout, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == Form2) Form2->accept();
        if (dialog != Form4) return;
        // Stopped before the signal, so a later tick cannot raise a second one.
        answer->stop();
        std::raise(SIGTERM);
    });
    answer->start(20);
    form->Config1Click();
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_FALSE(form->isVisible());
    // The code that resumes after the error dialog must not start the poll again for a window that
    // is already closed.
    EXPECT_FALSE(form->Timer1.Enabled());
}

} // namespace
