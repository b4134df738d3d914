// PortUnit over the Win32 backend, run under Wine on a COM port linked to a pseudo-terminal whose
// other end is tests/windows/far-end. Wine does not enforce share mode 0, so refusing a second
// opener is tested on POSIX only.
#include "FarEnd.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Frame.h"
#include "Hex.h"
#include "PortUnit.h"
#include "ReplyCounter.h"
#include "SerialDevice.h"

namespace {

using namespace std::chrono_literals;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// COMn, linked by far-end to its pseudo-terminal.
std::string PortName() { return Environment("PYRMELD_TEST_PORT"); }
// A COMn that no dosdevices entry maps.
std::string MissingPortName() { return Environment("PYRMELD_MISSING_PORT"); }

const Bytes VoltageReply{0xFC, 0x3B, 0x60, 0x90, 0x27, 0x0D};
const Bytes ModeReply{0xFC, 0x32, 0x20, 0x00, 0x4E, 0x0D};
const std::vector<Frame> Requests{BuildRequest(Command::SetFuelIgnition, 70),
                                  BuildRequest(Command::QueryMode, 0),
                                  BuildRequest(Command::ReadVoltage, 0)};

constexpr std::size_t FrameSize = std::tuple_size_v<Frame>;

// Sent one after the other, on a line the far end has stopped reading: they stall in the driver.
// The run lasts many times what a write takes on a working line.
constexpr int StalledWrites = 60;
constexpr auto StalledWritePace = 10ms;
// Far below a wait for the line, which a call that must not wait comes nowhere near.
constexpr auto AtOnce = 20ms;
// Long enough for what was pending to go out once the line takes bytes again.
constexpr int ReleaseWaitMs = 500;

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

class PortUnitOnWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(farEnd.Connected()) << "far-end is not reachable through PYRMELD_FAR_END";
        ASSERT_TRUE(farEnd.Flush());
        port.SetReplyCallback(replies.Callback());
        ASSERT_TRUE(port.OpenPort(PortName())) << PortName();
    }

    bool WaitForPublished(int count) { return replies.WaitFor(count); }
    int Published() { return replies.Count(); }

    // Back to back, and TxFrame changed at once: each write must keep its own bytes.
    Bytes SendEach(const std::vector<Frame>& requests) {
        Bytes sent;
        for (const Frame& request : requests) {
            port.TxFrame = request;
            port.SendFrame();
            sent.insert(sent.end(), request.begin(), request.end());
        }
        return sent;
    }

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

    FarEnd farEnd;
    PortUnit port;
    ReplyCounter replies;
};

TEST_F(PortUnitOnWin32, SendFrameWritesEachRequestByteExact) {
    const Bytes sent = SendEach(Requests);
    EXPECT_EQ(farEnd.Read(sent.size()), sent);
}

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

TEST_F(PortUnitOnWin32, PublishesAReplySentInPiecesOnceItsEndByteArrives) {
    ASSERT_TRUE(farEnd.Write({0xFC, 0x3B, 0x60}));
    ASSERT_TRUE(farEnd.Write({0x90, 0x27}));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Published(), 0) << "bytes without an end byte must be held back";
    EXPECT_FALSE(port.Reply().ReplyReady);
    ASSERT_TRUE(farEnd.Write({0x0D}));
    ASSERT_TRUE(WaitForPublished(1));
    const auto reply = port.Reply();
    EXPECT_TRUE(reply.ReplyReady);
    EXPECT_EQ(reply.ReplyCommand, 0x3B);
    EXPECT_EQ(reply.ReplyValue, 150);
}

TEST_F(PortUnitOnWin32, TwoRepliesReadAtOneEventGiveNoReply) {
    Bytes twoReplies = VoltageReply;
    twoReplies.insert(twoReplies.end(), ModeReply.begin(), ModeReply.end());
    ASSERT_TRUE(farEnd.Write(twoReplies));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(farEnd.Write(ModeReply)); // a marker: it is read after the pair
    ASSERT_TRUE(WaitForPublished(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Published(), 1);
    EXPECT_EQ(port.Reply().ReplyCommand, 0x32);
}

TEST_F(PortUnitOnWin32, CloseEndsAWaitingReaderAndReopenReadsOn) {
    std::this_thread::sleep_for(100ms); // the reader is waiting for a comm event by now
    port.ClosePort();
    EXPECT_FALSE(port.PortOpen());
    EXPECT_TRUE(CanOpenExclusively(PortName()));
    ASSERT_TRUE(port.OpenPort(PortName()));
    ASSERT_TRUE(farEnd.Write(ModeReply));
    ASSERT_TRUE(WaitForPublished(1));
    EXPECT_EQ(port.Reply().ReplyCommand, 0x32);
    EXPECT_EQ(port.Reply().ReplyValue, 2);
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
        PlainPort plain(PortName());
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
    ASSERT_NE(OpenSerialDevice(PortName()), nullptr); // opened, configured and closed again

    PlainPort plain(PortName());
    DCB line{};
    ASSERT_TRUE(plain.Read(line));
    for (const Setting& setting : LineSettings)
        EXPECT_EQ(setting.read(line), setting.panelValue) << setting.name;
}

TEST(Win32Port, AFailedOpenLeavesThePortClosed) {
    ASSERT_FALSE(MissingPortName().empty());
    PortUnit port;
    EXPECT_FALSE(port.OpenPort(MissingPortName()));
    EXPECT_FALSE(port.PortOpen());
    port.SendFrame(); // nothing to write to, and no harm done
    EXPECT_FALSE(CanOpenExclusively(MissingPortName()));
    EXPECT_TRUE(CanOpenExclusively(PortName()));
}

} // namespace
