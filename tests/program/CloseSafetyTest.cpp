// Closing the panel with an actuator switched on by hand, against the simulated heater.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "CloseOnSignal.h"
#include "HeaterServer.h"
#include "PanelFixture.h"

namespace {

class CloseSafetyTest : public PanelFixture {
protected:
    void SetUp() override {
        CreateWindows({QString::fromStdString(heater.SlavePath())});
        ASSERT_TRUE(ShowAndConnect());
        form->Timer1.SetEnabled(false);
    }
    bool GlowPlugOn() {
        bool on = false;
        heater.WithController([&](HeaterController& controller) { on = controller.Switches().glowPlug; });
        return on;
    }
    std::vector<std::uint8_t> SentSince(std::size_t from) const {
        const auto all = heater.ReceivedCommands();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

    HeaterServer heater{std::make_unique<PseudoTerminal>()};
};

TEST_F(CloseSafetyTest, TheQuestionDefaultsToSwitchingOffAndYesSendsTheOffBeforeClosing) {
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(GlowPlugOn());
    const auto sent = heater.ReceivedCommands().size();
    StopAnsweringDialogs();
    QString question;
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
    form->ConfirmSwitchOff = [&](const QString& names) {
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
    form->ConfirmSwitchOff = [&](const QString&) { return asked = true; };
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
        if (!form->isVisible()) {
            CreateWindows({QString::fromStdString(heater.SlavePath())});
            ASSERT_TRUE(ShowAndConnect());
        }
        bool asked = false;
        form->ConfirmSwitchOff = [&](const QString&) { return asked = true; };
        CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        ASSERT_TRUE(GlowPlugOn());
        const auto sent = heater.ReceivedCommands().size();
        std::raise(signal);
        ASSERT_TRUE(WaitUntil([this] { return !form->isVisible(); }));
        EXPECT_FALSE(asked);
        EXPECT_EQ(SentSince(sent), std::vector{CodeOf(Command::GlowPlugOff)});
        EXPECT_FALSE(GlowPlugOn());
    }
}

TEST_F(CloseSafetyTest, ATerminationSignalDuringThePortDialogClosesItAndOpensNoPort) {
    StopAnsweringDialogs();
    CloseOnTerminationSignals(form, [this] { form->CloseUnattended(); });
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    form->Config1Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->Timer1.Enabled());
}

} // namespace
