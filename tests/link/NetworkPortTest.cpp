// PortUnit on a network port: the scenarios every back end meets, against a TCP server in the test
// that speaks raw bytes or telnet and never answers the panel's negotiation; and the ways a
// connection fails: refused, never taken, flooded, cut in the middle of a frame.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "link/ChunkGatherer.h"
#include "link/Telnet.h"
#include "simulator/Ser2net.h"
#include "support/PortScenarios.h"
#include "support/TinyTcpServer.h"

namespace {

using namespace std::chrono_literals;
constexpr auto Generous = TinyTcpServer::Generous;

// The line's end behind a network port: bytes as they are, or wrapped in telnet by a server that
// puts a command before each write and never answers the panel's negotiation.
template <bool Telnet> struct NetworkFarEnd {
    bool Ready() const { return server.Port() != 0; }
    std::string PortName() const {
        return std::string(Telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(server.Port());
    }
    static std::string MissingPortName() { return Telnet ? "rfc2217://127.0.0.1" : "tcp://127.0.0.1:0"; }

    bool Write(const Bytes& bytes) const {
        if (!Telnet) return server.Send(bytes);
        Bytes wrapped{Telnet::Iac, 241}; // NOP
        const Bytes escaped = TelnetEscape(bytes);
        wrapped.insert(wrapped.end(), escaped.begin(), escaped.end());
        return server.Send(wrapped);
    }

    // The line's bytes among what came, with the panel's telnet taken off.
    Bytes Read(std::size_t count) const {
        const auto line = [&] {
            Bytes received = server.Received(0);
            if (!Telnet) return received;
            TelnetSession peer;
            std::vector<std::uint8_t> ignored;
            received.resize(peer.Decode(received, ignored));
            return received;
        };
        const auto deadline = std::chrono::steady_clock::now() + Generous;
        Bytes got = line();
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            got = line();
        }
        return got;
    }

    mutable TinyTcpServer server;
};

using RawTcpFarEnd = NetworkFarEnd<false>;
using Rfc2217FarEnd = NetworkFarEnd<true>;

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(OnRawTcp, PortScenarios, RawTcpFarEnd);
INSTANTIATE_TYPED_TEST_SUITE_P(OnRfc2217, PortScenarios, Rfc2217FarEnd);

namespace {

// Tells the test when the reader has found its device gone.
class GoneWatch {
public:
    PortUnit::GoneCallback Callback() {
        return [this] {
            std::lock_guard lock(mutex_);
            gone_ = true;
            wake_.notify_all();
        };
    }
    bool Wait(std::chrono::seconds limit = Generous) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [this] { return gone_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool gone_ = false;
};

// The telnet opening, then the request with its 0xFF doubled; the reply's checksum is 0xFF too.
TEST(NetworkPort, TelnetsOpeningAndDoubledFFsGoBothWays) {
    Rfc2217FarEnd farEnd;
    ASSERT_TRUE(farEnd.Ready());
    PortUnit port;
    ReplyCounter replies;
    port.SetReplyCallback(replies.Callback());
    ASSERT_TRUE(port.OpenPort(farEnd.PortName()));
    const Bytes opening = TelnetSession().Opening();
    ASSERT_EQ(farEnd.server.Received(opening.size()), opening) << "the opening first, unasked";

    port.TxFrame = BuildRequest(Command::SetFuelIgnition, 175);
    ASSERT_EQ(port.TxFrame[2], 0xFF);
    port.SendFrame();
    Bytes expected = opening;
    const Bytes escaped = TelnetEscape(port.TxFrame);
    expected.insert(expected.end(), escaped.begin(), escaped.end());
    EXPECT_EQ(farEnd.server.Received(expected.size()), expected);

    const Frame reply = BuildReply(CodeOf(Command::GetTurbineIgnition), 11);
    ASSERT_EQ(reply[4], 0xFF);
    ASSERT_TRUE(farEnd.Write(Bytes(reply.begin(), reply.end())));
    ASSERT_TRUE(replies.WaitFor(1));
    EXPECT_EQ(port.Reply().ReplyCommand, CodeOf(Command::GetTurbineIgnition));
    EXPECT_EQ(port.Reply().ReplyValue, 11);
}

// Nothing listens: the port opens, and its device is gone as soon as the connection is refused.
TEST(NetworkPort, ARefusedConnectionIsADeviceGone) {
    const std::uint16_t free = Ser2net::FreePort();
    ASSERT_NE(free, 0);
    for (const char* scheme : {"tcp", "rfc2217"}) {
        PortUnit port;
        GoneWatch gone;
        port.SetGoneCallback(gone.Callback());
        ASSERT_TRUE(port.OpenPort(std::string(scheme) + "://127.0.0.1:" + std::to_string(free)));
        EXPECT_TRUE(gone.Wait()) << scheme;
        EXPECT_TRUE(port.DeviceGone());
        port.SendFrame();
        port.ClosePort();
    }
    PortUnit unresolved;
    GoneWatch gone;
    unresolved.SetGoneCallback(gone.Callback());
    ASSERT_TRUE(unresolved.OpenPort("tcp://pyrmeld-no-such-host.invalid:2000"));
    EXPECT_TRUE(gone.Wait());
}

// A server whose queue of connections is full never takes the connection: the close does not
// wait for the connect, and left alone the connect gives up within its time-out.
TEST(NetworkPort, AConnectionNeverTakenNeitherHoldsTheCloseNorWaitsForever) {
    LoopbackListener listener = ListenOnLoopback(0);
    ASSERT_GE(listener.fd, 0);
    const std::string name = "tcp://127.0.0.1:" + std::to_string(listener.Port());
    // Fill the queue, so later connections stay half open.
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&listener.address), sizeof listener.address);
        queued.push_back(fd);
    }
    std::this_thread::sleep_for(LineSettles);

    PortUnit closed;
    ASSERT_TRUE(closed.OpenPort(name));
    std::this_thread::sleep_for(LineSettles);
    EXPECT_FALSE(closed.DeviceGone()) << "still connecting";
    const auto before = std::chrono::steady_clock::now();
    closed.ClosePort();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the close waited for the connect";

    PortUnit waiting;
    GoneWatch gone;
    waiting.SetGoneCallback(gone.Callback());
    ASSERT_TRUE(waiting.OpenPort(name));
    EXPECT_TRUE(gone.Wait(30s));
    for (int fd : queued) ::close(fd);
    ::close(listener.fd);
}

// Garbage, telnet commands and options without end, a flood, then the connection cut in the
// middle of a frame: the reader keeps its bounds and finds the device gone.
TEST(NetworkPort, AServerThatFloodsWithGarbageAndHangsUpMidFrameLeavesThePortStanding) {
    for (const bool telnet : {false, true}) {
        TinyTcpServer server;
        PortUnit port;
        GoneWatch gone;
        std::atomic<std::size_t> longest = 0;
        port.SetGoneCallback(gone.Callback());
        port.SetChunkCallback([&](std::span<const std::uint8_t> chunk, bool) {
            longest = std::max(longest.load(), chunk.size());
        });
        ASSERT_TRUE(port.OpenPort(std::string(telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(server.Port())));
        std::mt19937 random(7);
        Bytes garbage(1 << 20);
        for (auto& byte : garbage) byte = static_cast<std::uint8_t>(random());
        const Bytes options{Telnet::Iac, Telnet::Do, 1, Telnet::Iac, Telnet::Will, 1, Telnet::Iac, Telnet::Sb, 44};
        for (int round = 0; round < 8; ++round) {
            ASSERT_TRUE(server.Send(garbage));
            ASSERT_TRUE(server.Send(options));
        }
        ASSERT_TRUE(server.Send({Telnet::Iac, Telnet::Se, 0xFC, 0x3B, 0x60}));
        server.Hang();
        EXPECT_TRUE(gone.Wait()) << (telnet ? "rfc2217" : "tcp");
        EXPECT_LE(longest.load(), ChunkGatherer::MaxChunk);
        EXPECT_EQ(server.Connections(), 1);
        port.ClosePort();
    }
}

} // namespace
