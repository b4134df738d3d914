// A heater on the network: Debian's ser2net in front of the simulated heater's pseudo-terminal,
// reached over raw TCP and RFC 2217; a server that goes away and comes back, one that refuses, and
// the address typed into the configuration dialog and kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "session/SessionFeed.h"
#include "simulator/HeaterServer.h"
#include "simulator/Ser2net.h"
#include "support/PanelFixture.h"
#include "support/TinyTcpServer.h"

namespace {

constexpr int ReturnLimitMs = 30000;
constexpr Ser2net::Accepter Accepters[] = {Ser2net::Accepter::RawTcp, Ser2net::Accepter::Rfc2217};

// How often the feed heard of a vanished device.
class GoneCount : public SessionObserver {
public:
    void Marked(const Marker& marker) override { gone += marker.kind == MarkerKind::DeviceGone; }
    int gone = 0;
};

class NetworkHeaterTest : public PanelFixture {
protected:
    void SetUp() override {
        if (!Ser2net::Available()) GTEST_SKIP() << "ser2net is not installed (scripts/packages.sh installs it)";
    }
    std::unique_ptr<Ser2net> Serve(Ser2net::Accepter accepter) {
        auto server = std::make_unique<Ser2net>(folder.path().toStdString(), heater.SlavePath(), accepter);
        EXPECT_TRUE(server->Serving()) << "ser2net did not start";
        return server;
    }
    static QString AddressOf(const Ser2net& server) { return QString::fromStdString(server.Address()); }
    bool Heard(Command command) const {
        const auto codes = heater.ReceivedCommands();
        return std::find(codes.begin(), codes.end(), CodeOf(command)) != codes.end();
    }
    bool Gone() {
        return WaitUntil([this] { return !form->Port.PortOpen() && form->WaitingForPort(); }, ReturnLimitMs);
    }
    bool Back() {
        return WaitUntil([this] { return form->Port.PortOpen() && form->Connected && !form->Busy; }, ReturnLimitMs);
    }

    QTemporaryDir folder;
    HeaterServer heater{std::make_unique<PseudoTerminal>()};
    WindowsGoFirst windowsGoFirst{*this};
};

// The connect sequence as on a serial line: the actuators off, the readings and all settings.
TEST_F(NetworkHeaterTest, TheConnectSequenceRunsOverEitherCarrier) {
    for (const auto accepter : Accepters) {
        heater.ClearReceived();
        const auto server = Serve(accepter);
        CreateWindows({AddressOf(*server)}, AddressOf(*server));
        ASSERT_TRUE(ShowAndConnect()) << server->Address();
        EXPECT_NE(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
        for (const Command command : {Command::TurbineOff, Command::ReadVoltage, Command::GetFuelIgnition, Command::GetRunTime})
            EXPECT_TRUE(Heard(command)) << server->Address() << " " << int(CodeOf(command));
        EXPECT_TRUE(dialogsSeen.isEmpty());
        CloseWindow();
        EXPECT_EQ(SavedSettings().value("Port").toString(), AddressOf(*server)) << "saved like any port";
    }
}

// The board's server dies and is started again while the panel polls: no connection is shown
// meanwhile, and the panel takes the heater again by itself.
TEST_F(NetworkHeaterTest, AServerKilledAndStartedAgainIsTakenAgainByItself) {
    for (const auto accepter : Accepters) {
        const auto server = Serve(accepter);
        CreateWindows({AddressOf(*server)}, AddressOf(*server));
        ASSERT_TRUE(ShowAndConnect()) << server->Address();
        form->Timer1.SetEnabled(true);
        GoneCount feed;
        form->Feed.Subscribe(&feed);
        server->Kill();
        ASSERT_TRUE(Gone()) << server->Address();
        EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
        ASSERT_TRUE(server->Start());
        heater.ClearReceived();
        EXPECT_TRUE(Back()) << server->Address();
        EXPECT_TRUE(Heard(Command::QueryMode));
        EXPECT_EQ(feed.gone, 1) << "the tries refused are the same loss";
        EXPECT_TRUE(dialogsSeen.isEmpty()) << "no dialog for a connection that comes and goes";
        form->Feed.Unsubscribe(&feed);
        CloseWindow();
    }
}

// Nothing listens at the address when the panel starts: no connection, no dialog, tried again
// until the server is there.
TEST_F(NetworkHeaterTest, AServerThatRefusesIsTriedAgainUntilItServes) {
    const auto server = Serve(Ser2net::Accepter::Rfc2217);
    server->Kill();
    CreateWindows({AddressOf(*server)}, AddressOf(*server));
    form->show();
    ASSERT_TRUE(Gone());
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
    EXPECT_TRUE(dialogsSeen.isEmpty());
    ASSERT_TRUE(server->Start());
    EXPECT_TRUE(Back());
}

// A server that takes each connection and ends it at once: the panel tries again and again, and
// the feed (the frame monitor, a recording) hears of one vanished device, not of each try.
TEST_F(NetworkHeaterTest, AServerThatHangsUpAtOnceIsTriedAgainAsOneLoss) {
    TinyTcpServer server(true);
    ASSERT_NE(server.Port(), 0);
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(server.Port());
    CreateWindows({address}, address);
    GoneCount feed;
    form->Feed.Subscribe(&feed);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() >= 4; }, ReturnLimitMs));
    EXPECT_EQ(feed.gone, 1);
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->LabelPechka->text(), "НЯМА ВРЪЗКА С ПЕЧКАТА");
    EXPECT_TRUE(dialogsSeen.isEmpty());
    form->Feed.Unsubscribe(&feed);
}

// A telnet server that never answers the panel's negotiation: a socket in the test whose one
// connection the heater serves as a bare line, the panel's opening reaching it as stray bytes.
// Nothing is waited for, and the connect sequence runs as on any line.
class SilentTelnetServerTest : public PanelFixture {};

TEST_F(SilentTelnetServerTest, ItsConnectionStillCarriesTheConnectSequence) {
    const LoopbackListener listener = ListenOnLoopback(1);
    ASSERT_GE(listener.fd, 0);
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(listener.Port());
    CreateWindows({address}, address);
    ShowWithoutPolling();
    pollfd waiting{listener.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, ReturnLimitMs), 1) << "the panel did not connect";
    const int connection = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    {
        HeaterServer bare(connection);
        form->Timer1Timer();
        EXPECT_TRUE(form->Connected);
        const auto codes = bare.ReceivedCommands();
        EXPECT_NE(std::find(codes.begin(), codes.end(), CodeOf(Command::GetRunTime)), codes.end());
        CloseWindow();
    }
    ::close(connection);
    ::close(listener.fd);
}

// "Мрежов адрес..." in the configuration dialog: an address that does not read is refused with
// the reason and nothing is listed; one that reads is listed by its address, chosen, connected,
// saved, and offered again at the next start.
TEST_F(NetworkHeaterTest, AnAddressTypedInTheConfigurationDialogIsCheckedListedAndKept) {
    const auto server = Serve(Ser2net::Accepter::RawTcp);
    ScriptedLine serial(ScriptedLine::Silent());
    CreateWindows({PathOf(serial)});
    ShowWithoutPolling();
    QStringList refusals;
    QStringList typed{"tcp://127.0.0.1", AddressOf(*server)};
    Form2->Ask.NetworkAddress = [&](const QString& shown) {
        EXPECT_EQ(shown, "tcp://");
        return typed.takeFirst();
    };
    Form2->Ask.AddressRefused = [&](const QString& refusal) { refusals << refusal; };

    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.front().contains("„tcp://127.0.0.1“")) << refusals.front().toStdString();
    EXPECT_EQ(Form2->ComboBox1->count(), 1);
    EXPECT_EQ(Form2->SelectedPort(), PathOf(serial));

    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_EQ(Form2->ComboBox1->currentText(), AddressOf(*server));
    EXPECT_EQ(Form2->SelectedPort(), AddressOf(*server));
    EXPECT_EQ(Form2->ComboBox1->toolTip(), AddressOf(*server)); // cut in the narrow box
    form->Config1Click();
    form->Timer1.SetEnabled(false);
    form->Timer1Timer();
    EXPECT_TRUE(form->Connected);
    EXPECT_EQ(form->Port.OpenName(), server->Address());
    CloseWindow();
    EXPECT_EQ(SavedSettings().value("Port").toString(), AddressOf(*server));

    CreateWindows({PathOf(serial)});
    ASSERT_TRUE(ShowAndConnect());
    EXPECT_EQ(Form2->ComboBox1->count(), 2);
    EXPECT_EQ(Form2->SelectedPort(), AddressOf(*server));
    EXPECT_EQ(dialogsSeen, QStringList{"Form2"});
}

} // namespace
