// What the panel sees of its heater during a session, as the chart, the frame monitor and the
// recorder take it: every exchange attempt with the bytes that went each way, the readings of the
// poll cycle, and the moments a command was given or the connection changed. TForm1 reports into
// one feed; whoever listens subscribes, and with nobody listening nothing is kept.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/Frame.h"

class PortUnit;

using WallClock = std::chrono::system_clock;
using Bytes = std::vector<std::uint8_t>;

enum class ExchangeOutcome {
    Accepted,     // the reply to the request
    TimedOut,     // nothing came in time
    Rejected,     // bytes came that are no reply frame
    OtherCommand, // a reply, but to another command
    Interrupted,  // the port was closed while waiting
    Unused,       // a reply no exchange took: late, or withdrawn by the bytes after it
    DeviceGone,   // not an exchange: the device behind the port vanished
};
inline constexpr ExchangeOutcome ExchangeOutcomes[] = {
    ExchangeOutcome::Accepted,    ExchangeOutcome::TimedOut, ExchangeOutcome::Rejected,  ExchangeOutcome::OtherCommand,
    ExchangeOutcome::Interrupted, ExchangeOutcome::Unused,   ExchangeOutcome::DeviceGone};

// The outcome as the monitor shows it.
const char* OutcomeText(ExchangeOutcome outcome);

// One attempt of an exchange, or bytes that came outside any (no command, no request).
struct ExchangeRecord {
    WallClock::time_point at; // the request's sending, or the bytes' arrival
    std::optional<Command> command;
    Bytes request;
    Bytes reply; // the bytes that came, or none
    std::optional<double> roundTripMs;
    ExchangeOutcome outcome;
};

// One reading of the poll cycle or the connect sequence: mode, voltage or temperature.
struct Reading {
    WallClock::time_point at;
    Command quantity; // QueryMode, ReadVoltage or ReadTemperature
    std::uint8_t raw;
    Frame reply;
};

enum class MarkerKind { Commanded, ConnectionLost, ConnectionBack, DeviceGone };

struct Marker {
    WallClock::time_point at;
    MarkerKind kind;
    std::string label{}; // what was commanded, as the window names it
};

// The marker as the chart and the files name it, and back from that name.
std::string MarkerText(const Marker& marker);
Marker MarkerNamed(WallClock::time_point at, std::string text);

// Observers hear on the window's thread and must not subscribe or unsubscribe while hearing.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void Exchanged(const ExchangeRecord&) {}
    virtual void Read(const Reading&) {}
    virtual void Marked(const Marker&) {}
};

// Turns what TForm1 and its port report into records, on the window's thread.
class SessionFeed {
public:
    using SteadyClock = std::chrono::steady_clock;

    void Subscribe(SessionObserver* observer);
    void Unsubscribe(SessionObserver* observer);
    // Also from the port's reader, which hands chunks over only while someone listens.
    bool Watched() const { return watched_; }

    // Hears the chunks the port's reader cuts, on the reader's thread. `wake` is called there
    // when bad bytes come, which no waiting exchange will take: it must bring the window's thread
    // to TakeHanded without waiting for it.
    void Listen(PortUnit& port, std::function<void()> wake);
    // A chunk the port's reader cut, stamped when it was read; `valid` when it is a reply frame.
    // Called on the reader's thread, which it never keeps waiting: the chunk waits here for the
    // window's thread. True when it is the first since the last TakeHanded, so the caller knows
    // to wake that thread.
    bool Hand(Bytes chunk, bool valid, SteadyClock::time_point at);
    // On the window's thread: the chunks handed over so far become rows. Sent and Ended take
    // them first, so a chunk read before its reply was seen always belongs to its attempt.
    void TakeHanded();

    // An attempt's request is about to go out.
    void Sent(Command command, const Frame& request);
    // The attempt under way ended so; Accepted, TimedOut (Rejected when bad bytes came),
    // OtherCommand or Interrupted.
    void Ended(ExchangeOutcome outcome);
    void Commanded(std::string label);
    // The device behind the port vanished: a marker, and a row of the exchanges.
    void DeviceGone();
    // Reported on every change of the display; only real changes become markers.
    void ConnectionShown(bool connected);

private:
    struct Attempt {
        Command command;
        Bytes request;
        WallClock::time_point at;
        SteadyClock::time_point sent;
        // The last chunk that came during it, and when.
        bool hasChunk = false;
        Bytes chunk;
        bool chunkValid = false;
        SteadyClock::time_point chunkAt{};
    };

    struct Handed {
        Bytes chunk;
        bool valid;
        SteadyClock::time_point at;
    };
    // Bytes keep coming while the window's thread is busy, but not without end.
    static constexpr std::size_t MostHanded = 10'000;

    void Arrived(Bytes chunk, bool valid, SteadyClock::time_point at);
    void EmitChunk(Bytes chunk, bool valid, SteadyClock::time_point at);
    void Emit(const ExchangeRecord& record);
    void Emit(const Reading& reading);
    void Emit(const Marker& marker);
    static WallClock::time_point WallTime(SteadyClock::time_point at);

    std::vector<SessionObserver*> observers_;
    std::atomic<bool> watched_{false};
    std::mutex handedMutex_;
    std::vector<Handed> handed_;
    std::optional<Attempt> attempt_;
    bool connectedShown_ = false;
};
