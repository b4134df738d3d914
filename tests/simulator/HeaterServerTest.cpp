// The simulated heater served on a pseudo-terminal, seen from the panel's end of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "link/Frame.h"
#include "simulator/HeaterServer.h"
#include "simulator/PseudoTerminal.h"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The slave side opened raw, as the panel opens its port.
class PanelEnd {
public:
    // Raw mode matters because frames end in 0x0D: a terminal in its default mode turns that byte
    // into a newline, holds input back until a line is complete and echoes what arrives. A failed
    // open leaves fd_ negative, which the tests find out through IsOpen.
    explicit PanelEnd(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios line{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &line) == 0) {
            ::cfmakeraw(&line);
            ::tcsetattr(fd_, TCSANOW, &line);
        }
    }
    ~PanelEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns its descriptor, so a copy would close it a second time.
    PanelEnd(const PanelEnd&) = delete;
    PanelEnd& operator=(const PanelEnd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // A short write fails the assertion, but that returns from Send alone; the calling test
    // carries on.
    void Send(const Frame& frame) {
        ASSERT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }

    // Up to count bytes; fewer when the line stays quiet for a long while.
    Bytes Read(std::size_t count) {
        Bytes bytes;
        pollfd wait{fd_, POLLIN, 0};
        // The 2000 ms start afresh with each poll, so they limit the silence between bytes and not
        // the whole read.
        while (bytes.size() < count && ::poll(&wait, 1, 2000) == 1) {
            std::uint8_t buffer[64];
            // Asking for no more than is still wanted leaves the bytes of a following reply on the
            // line for the next Read.
            const auto got = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

private:
    int fd_;
};

Bytes Reply(Command command, std::uint8_t value) {
    const Frame frame = BuildReply(CodeOf(command), value);
    return {frame.begin(), frame.end()};
}

// Waits for the server's thread to get somewhere; false after a generous while.
bool Eventually(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + 2s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(HeaterServer, AnswersLogsAndTracesRequests) {
    auto line = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(line->IsOpen());
    // The callback fills the trace from the server's thread, hence the lock. Both are declared
    // before the server and so outlive it.
    std::mutex traceMutex;
    std::vector<std::string> trace;
    HeaterServer server(std::move(line), {.trace = [&](const std::string& text) {
                            std::lock_guard lock(traceMutex);
                            trace.push_back(text);
                        }});
    PanelEnd panel(server.SlavePath());
    ASSERT_TRUE(panel.IsOpen());

    panel.Send(BuildRequest(Command::QueryMode, 0));
    // A request counts as handled once its reply has been read, which is why the checks on
    // commands and trace below need no waiting.
    EXPECT_EQ(panel.Read(6), Reply(Command::QueryMode, 0));
    panel.Send(BuildRequest(Command::SetRunTime, 45));
    EXPECT_EQ(panel.Read(6), Reply(Command::SetRunTime, 45));

    EXPECT_EQ(server.ReceivedCommands(), (Bytes{0x32, 0x49}));
    {
        std::lock_guard lock(traceMutex);
        ASSERT_EQ(trace.size(), 2u);
        // The line starts with a time that varies from run to run, so just its end is compared.
        EXPECT_TRUE(trace[0].ends_with(" 0x32 0")) << trace[0];
        EXPECT_TRUE(trace[1].ends_with(" 0x49 45")) << trace[1];
    }
    std::uint8_t runTime = 0;
    server.WithController(
        [&](HeaterController& heater) { runTime = heater.Current()[IndexOf(Setting::RunTime)]; });
    EXPECT_EQ(runTime, 45);

    server.ClearReceived();
    EXPECT_TRUE(server.ReceivedCommands().empty());
}

TEST(HeaterServer, FaultsChangeWhileServing) {
    auto line = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(line->IsOpen());
    HeaterServer server(std::move(line));
    PanelEnd panel(server.SlavePath());
    ASSERT_TRUE(panel.IsOpen());

    server.SetFaults({.silent = true});
    panel.Send(BuildRequest(Command::GetFuelBurn1, 0));
    // With no reply to wait for, the log tells when the request was taken in. Changing the faults
    // sooner could let it be answered under the new ones.
    ASSERT_TRUE(Eventually([&] { return server.ReceivedCommands().size() == 1; }));
    server.SetFaults({.late = 1});
    // Taken before sending, so the measured span can't come out shorter than the server's own
    // delay.
    const auto sent = std::chrono::steady_clock::now();
    panel.Send(BuildRequest(Command::QueryMode, 0));
    // The silent request's reply would have come first.
    EXPECT_EQ(panel.Read(6), Reply(Command::QueryMode, 0));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, ReplyShaper::LateDelay);
}

TEST(HeaterServer, OutlastsThePanelClosingItsPort) {
    // Without a slave held open, the master sees a hang-up each time the panel lets go.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    {
        // Here the test made the descriptor and closes it itself, after the server's scope has
        // ended. The second opening is the real check: it gets an answer only if the server kept
        // serving after the hang-up.
        HeaterServer server(master);
        for (int opening = 0; opening < 2; ++opening) {
            {
                PanelEnd panel(slave);
                ASSERT_TRUE(panel.IsOpen());
                panel.Send(BuildRequest(Command::GetRunTime, 0));
                EXPECT_EQ(panel.Read(6), Reply(Command::GetRunTime, 30)) << opening;
            }
            // Long enough for the server to meet the hang-up before the port is opened again.
            std::this_thread::sleep_for(50ms);
        }
        // A second Stop has to be harmless, and the destructor still follows both.
        server.Stop();
        server.Stop();
    }
    ::close(master);
}
