// PortUnit over the Win32 backend, run under Wine on a COM port linked to a pseudo-terminal whose
// other end is tests/windows/pty-far-end. Wine does not enforce share mode 0, so refusing a second
// opener is tested on POSIX only.
#include "windows/FarEndClient.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "link/PortUnit.h"
#include "link/SerialDevice.h"
#include "support/PortScenarios.h"

INSTANTIATE_TYPED_TEST_SUITE_P(OnWin32, PortScenarios, FarEndClient);

namespace {

using namespace std::chrono_literals;

constexpr std::size_t FrameSize = std::tuple_size_v<Frame>;

// Sent one after the other, on a line the far end has stopped reading: they stall in the driver.
// The run lasts many times what a write takes on a working line.
constexpr int StalledWrites = 60;
constexpr auto StalledWritePace = 10ms;
// Far below a wait for the line, which a call that must not wait comes nowhere near.
constexpr auto AtOnce = 20ms;
// Long enough for what was pending to go out once the line takes bytes again.
constexpr int ReleaseWaitMs = 500;
// Far beyond the second in which a vanished device must be seen, as Wine runs slowly under load.
constexpr auto GoneSeenWithin = 10s;

// The whole frames in `line`; none when it holds part of one.
std::optional<std::vector<Frame>> Frames(const Bytes& line) {
    if (line.size() % FrameSize != 0) return std::nullopt;
    std::vector<Frame> frames(line.size() / FrameSize);
    auto at = line.begin();
    for (Frame& frame : frames) {
        std::copy_n(at, FrameSize, frame.begin());
        at += FrameSize;
    }
    return frames;
}

// True when each of `frames` is one of `sent`, none twice, in the order they were sent.
bool InSentOrder(const std::vector<Frame>& frames, const std::vector<Frame>& sent) {
    auto next = sent.begin();
    for (const Frame& frame : frames) {
        next = std::find(next, sent.end(), frame);
        if (next == sent.end()) return false;
        ++next;
    }
    return true;
}

class PortUnitOnWin32 : public PortOnFarEnd<FarEndClient> {
protected:
    struct StalledRun {
        std::vector<Frame> sent;
        std::chrono::steady_clock::duration slowestCall{};
    };

    // Each call timed.
    StalledRun SendStalled() {
        StalledRun run;
        for (int i = 0; i < StalledWrites; ++i) {
            port.TxFrame = BuildRequest(Command::SetFuelIgnition, static_cast<std::uint8_t>(i));
            run.sent.push_back(port.TxFrame);
            const auto start = std::chrono::steady_clock::now();
            port.SendFrame();
            run.slowestCall = std::max(run.slowestCall, std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(StalledWritePace);
        }
        return run;
    }
};

TEST_F(PortUnitOnWin32, SendFrameOnAStalledLineReturnsAtOnceAndLaterFramesArriveWhole) {
    ASSERT_TRUE(farEnd.Stall());
    const StalledRun stalled = SendStalled();
    EXPECT_LT(stalled.slowestCall, AtOnce);

    ASSERT_TRUE(farEnd.Resume());
    // What was still pending goes out now, with the bytes it was sent with; the first request had
    // been stalled far too long to be still wanted.
    const Bytes line = farEnd.Read(stalled.sent.size() * FrameSize, ReleaseWaitMs);
    const auto released = Frames(line);
    ASSERT_TRUE(released) << ToHex(line);
    ASSERT_FALSE(released->empty());
    EXPECT_TRUE(InSentOrder(*released, stalled.sent)) << ToHex(line);
    EXPECT_NE(released->front(), stalled.sent.front()) << ToHex(line);

    const Bytes sent = SendEach(Requests);
    EXPECT_EQ(farEnd.Read(sent.size()), sent);
}

TEST_F(PortUnitOnWin32, ClosingWithWritesPendingReturnsAndSendsNoneOfThemLater) {
    ASSERT_TRUE(farEnd.Stall());
    SendStalled();
    port.ClosePort();
    ASSERT_TRUE(farEnd.Resume());
    EXPECT_EQ(ToHex(farEnd.Read(FrameSize, ReleaseWaitMs)), "")
        << "a write pending at the close went out after it";
}

// A pulled adapter: the reader sees the device go, writes into the dead line and the close return
// at once, and the same COMn opens and reads again once the adapter is back.
TEST_F(PortUnitOnWin32, AVanishedDeviceIsSeenAndTheSamePortOpensAgainOnceItIsBack) {
    std::atomic<bool> gone = false;
    port.ClosePort();
    port.SetGoneCallback([&gone] { gone = true; });
    ASSERT_TRUE(port.OpenPort(farEnd.PortName()));

    ASSERT_TRUE(farEnd.Unplug());
    const auto deadline = std::chrono::steady_clock::now() + GoneSeenWithin;
    while (!gone && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(gone) << "the reader did not see the device go";
    EXPECT_TRUE(port.DeviceGone());

    const auto start = std::chrono::steady_clock::now();
    port.SendFrame();
    port.ClosePort();
    EXPECT_LT(std::chrono::steady_clock::now() - start, GoneSeenWithin) << "the close waited on the dead line";
    EXPECT_FALSE(port.OpenPort(farEnd.PortName())) << "opened a port whose device is gone";

    ASSERT_TRUE(farEnd.Plug());
    ASSERT_TRUE(port.OpenPort(farEnd.PortName()));
    EXPECT_FALSE(port.DeviceGone());
    ASSERT_TRUE(farEnd.Write(ModeReply));
    ASSERT_TRUE(WaitForPublished(1));
    const Bytes sent = SendEach(Requests);
    EXPECT_EQ(farEnd.Read(sent.size()), sent);
}

// A plain second handle on the port, for what PortUnit does not show: the line settings.
class PlainPort {
public:
    explicit PlainPort(const std::string& name)
        : handle_(::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~PlainPort() {
        if (IsOpen()) ::CloseHandle(handle_);
    }
    PlainPort(const PlainPort&) = delete;
    PlainPort& operator=(const PlainPort&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Read(DCB& line) const {
        line = DCB{};
        line.DCBlength = sizeof line;
        return ::GetCommState(handle_, &line);
    }
    bool Write(DCB line) const { return ::SetCommState(handle_, &line); }

private:
    HANDLE handle_;
};

struct Setting {
    const char* name;
    std::function<DWORD(const DCB&)> read;
    DWORD panelValue;
};

// What Wine reports back faithfully for a pseudo-terminal: Linux keeps a pty at 8 bits without
// parity whatever is set, and Wine does not keep the event character.
const Setting LineSettings[] = {
    {"BaudRate", [](const DCB& line) { return line.BaudRate; }, 9600},
    {"StopBits", [](const DCB& line) { return DWORD(line.StopBits); }, ONESTOPBIT},
    {"fOutxCtsFlow", [](const DCB& line) { return DWORD(line.fOutxCtsFlow); }, FALSE},
    {"fOutX", [](const DCB& line) { return DWORD(line.fOutX); }, FALSE},
    {"fInX", [](const DCB& line) { return DWORD(line.fInX); }, FALSE},
    {"fDtrControl", [](const DCB& line) { return DWORD(line.fDtrControl); }, DTR_CONTROL_DISABLE},
    {"fRtsControl", [](const DCB& line) { return DWORD(line.fRtsControl); }, RTS_CONTROL_DISABLE},
};

TEST(Win32Port, OpeningSetsTheLineSettings) {
    {
        // Settings unlike the panel's first, so each one read back was set by the open.
        PlainPort plain(FarEndClient::PortName());
        ASSERT_TRUE(plain.IsOpen());
        DCB other{};
        ASSERT_TRUE(plain.Read(other));
        other.BaudRate = CBR_19200;
        other.StopBits = TWOSTOPBITS;
        other.fOutxCtsFlow = TRUE;
        other.fOutX = TRUE;
        other.fInX = TRUE;
        other.fDtrControl = DTR_CONTROL_ENABLE;
        other.fRtsControl = RTS_CONTROL_HANDSHAKE;
        ASSERT_TRUE(plain.Write(other));
        ASSERT_TRUE(plain.Read(other));
        for (const Setting& setting : LineSettings)
            ASSERT_NE(setting.read(other), setting.panelValue) << setting.name;
    }
    // Opened, configured and closed again.
    ASSERT_NE(OpenSerialDevice(FarEndClient::PortName()), nullptr);

    PlainPort plain(FarEndClient::PortName());
    DCB line{};
    ASSERT_TRUE(plain.Read(line));
    for (const Setting& setting : LineSettings)
        EXPECT_EQ(setting.read(line), setting.panelValue) << setting.name;
}

} // namespace
