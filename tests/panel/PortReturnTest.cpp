// A device that vanishes under the panel (a pulled USB adapter, a bridge that ends) and comes
// back: the panel leaves it, waits for that same port, and takes it again by itself.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "session/SessionFeed.h"
#include "simulator/HeaterServer.h"
#include "support/PanelFixture.h"
#include "support/PluggableHeater.h"

namespace {

constexpr int ReturnLimitMs = 30000;

// What the frame monitor and a recording are told.
class FeedLog : public SessionObserver {
public:
    void Exchanged(const ExchangeRecord& record) override { outcomes.push_back(record.outcome); }
    void Marked(const Marker& marker) override { markers.push_back(MarkerText(marker)); }
    std::vector<ExchangeOutcome> outcomes;
    std::vector<std::string> markers;
};

class PortReturnTest : public PanelFixture {
protected:
    std::string Place(const char* name) const { return folder.filePath(name).toStdString(); }
    void Connect(const QStringList& ports) {
        CreateWindows(ports, ports.front());
        form->Feed.Subscribe(&feed);
        ASSERT_TRUE(ShowAndConnect());
        form->Timer1.SetEnabled(true);
    }
    bool Gone() {
        return WaitUntil([this] { return !form->Port.PortOpen() && form->WaitingForPort(); }, ReturnLimitMs);
    }
    bool Back() {
        return WaitUntil([this] { return form->Port.PortOpen() && form->Connected && !form->Busy; }, ReturnLimitMs);
    }
    static bool Sent(const PluggableHeater& heater, Command command) {
        const auto codes = heater.ReceivedCommands();
        return std::find(codes.begin(), codes.end(), CodeOf(command)) != codes.end();
    }

    QTemporaryDir folder;
    PluggableHeater heater{Place("heater")};
    FeedLog feed;
    WindowsGoFirst windowsGoFirst{*this};
};

// The glow plug on when the cable was pulled: shown as no connection, said in the feed, and the
// off the heater owes it confirmed on its return, by the connect sequence that runs as on every
// connect.
TEST_F(PortReturnTest, ADeviceGoneAndBackAtThePathIsTakenAgainAndItsOffsConfirmed) {
    heater.Plug();
    Connect({QString::fromStdString(heater.Link().string())});
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    ASSERT_TRUE(heater.Switches().glowPlug);

    heater.Unplug();
    ASSERT_TRUE(Gone());
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
    EXPECT_NE(std::find(feed.markers.begin(), feed.markers.end(), "устройството изчезна"), feed.markers.end());
    EXPECT_NE(std::find(feed.outcomes.begin(), feed.outcomes.end(), ExchangeOutcome::DeviceGone), feed.outcomes.end());
    EXPECT_EQ(MarkerNamed({}, "устройството изчезна").kind, MarkerKind::DeviceGone) << "read back from a recording";
    EXPECT_TRUE(form->ActuatorOwed(0)) << "the off is owed across the gap";

    heater.Plug();
    ASSERT_TRUE(Back());
    EXPECT_EQ(heater.ReceivedCommands().front(), CodeOf(Command::QueryMode));
    EXPECT_TRUE(Sent(heater, Command::GlowPlugOff));
    EXPECT_FALSE(form->ActuatorLeftOn());
    EXPECT_FALSE(form->WaitingForPort());
}

// A replugged adapter may come back under another name; its by-id link says which. The other
// heater, on a port of its own, is never spoken to meanwhile.
TEST_F(PortReturnTest, TheAdapterIsFollowedByItsByIdNameAndNoOtherPortIsSpokenTo) {
    QDir(folder.path()).mkdir("by-id");
    startOptions.portPlaces.byId = folder.filePath("by-id");
    const QString stable = folder.filePath("by-id/usb-FTDI_FT232R_A1B2-if00-port0");
    PluggableHeater before{Place("ttyUSB0")}, after{Place("ttyUSB1")}, other{Place("ttyUSB2")};
    before.Plug();
    other.Plug();
    ASSERT_TRUE(QFile::link(QString::fromStdString(before.Link().string()), stable));
    Connect({QString::fromStdString(before.Link().string()), QString::fromStdString(other.Link().string())});
    ASSERT_FALSE(before.ReceivedCommands().empty());

    before.Unplug();
    ASSERT_TRUE(Gone());
    after.Plug();
    ASSERT_TRUE(QFile::remove(stable));
    ASSERT_TRUE(QFile::link(QString::fromStdString(after.Link().string()), stable));
    ASSERT_TRUE(Back());
    EXPECT_TRUE(Sent(after, Command::QueryMode));
    EXPECT_TRUE(other.ReceivedCommands().empty());
}

// Back, but silent: the connect sequence tries and fails as on any silent line, and the panel
// reaches the heater once it answers.
TEST_F(PortReturnTest, ADeviceBackButSilentIsKeptOpenUntilItsHeaterAnswers) {
    heater.Plug();
    Connect({QString::fromStdString(heater.Link().string())});
    heater.Unplug();
    ASSERT_TRUE(Gone());
    heater.SetFaults({.silent = true});
    heater.Plug();
    ASSERT_TRUE(WaitUntil([this] { return form->Port.PortOpen() && Sent(heater, Command::QueryMode); }, ReturnLimitMs));
    EXPECT_FALSE(form->Connected);
    EXPECT_FALSE(form->WaitingForPort());
    heater.SetFaults({});
    EXPECT_TRUE(Back());
}

// Gone while a reselection has the port closed: the reopen fails and says so, as for any port
// that does not open, and nothing waits for the port behind the user's back.
TEST_F(PortReturnTest, ADeviceGoneDuringAReselectionsPauseIsReportedAsAPortThatDoesNotOpen) {
    heater.Plug();
    Connect({QString::fromStdString(heater.Link().string())});
    When(form, [this] { return !form->Port.PortOpen(); }, [this] { heater.Unplug(); });
    form->Config1Click();
    EXPECT_EQ(dialogsSeen, (QStringList{"Form2", "Form4"}));
    EXPECT_FALSE(form->Port.PortOpen());
    EXPECT_FALSE(form->WaitingForPort());
    heater.Plug();
    form->Config1Click();
    EXPECT_TRUE(Back());
}

// A choice of port made while the panel waits for a vanished one ends the wait: the old port is
// never taken again behind the user's back.
TEST_F(PortReturnTest, AReselectionEndsTheWaitForTheVanishedPort) {
    PluggableHeater second{Place("second")};
    heater.Plug();
    second.Plug();
    Connect({QString::fromStdString(heater.Link().string()), QString::fromStdString(second.Link().string())});
    heater.Unplug();
    ASSERT_TRUE(Gone());
    Form2->ComboBox1->setCurrentIndex(1);
    form->Config1Click();
    EXPECT_FALSE(form->WaitingForPort());
    ASSERT_TRUE(Back());
    heater.Plug();
    // Two poll ticks: four of the panel's tries would have come by now; the first heater hears
    // nothing.
    const auto atBack = second.ReceivedCommands().size();
    ASSERT_TRUE(WaitUntil([&] { return second.ReceivedCommands().size() >= atBack + 2; }, ReturnLimitMs));
    EXPECT_TRUE(heater.ReceivedCommands().empty());
    EXPECT_EQ(form->Port.OpenName(), second.Link().string());
}

} // namespace
