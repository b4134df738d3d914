// Runs the paced heater on a serial line: a thread that reads requests from the file descriptor
// and writes the replies when they are due. Everything else here may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simulator/PacedHeater.h"
#include "simulator/PseudoTerminal.h"

class HeaterServer {
public:
    // Serves on fd, which stays the caller's and must stay open until the server has stopped.
    // The descriptor is switched to non-blocking, so a reader that never reads cannot stall it.
    explicit HeaterServer(int fd, HeaterServerOptions options = {});
    // Serves on the master side of a pseudo-terminal it keeps; the panel opens SlavePath().
    explicit HeaterServer(std::unique_ptr<PseudoTerminal> line, HeaterServerOptions options = {});
    ~HeaterServer();
    HeaterServer(const HeaterServer&) = delete;
    HeaterServer& operator=(const HeaterServer&) = delete;

    // Ends the thread; replies still waiting are dropped. Later calls do nothing. Not to be
    // called from two threads at once.
    void Stop();

    // Empty when serving a caller's descriptor.
    const std::string& SlavePath() const;

    void SetFaults(const FaultSettings& faults) { heater_.SetFaults(faults); }
    std::vector<std::uint8_t> ReceivedCommands() const { return heater_.ReceivedCommands(); }
    void ClearReceived() { heater_.ClearReceived(); }
    void WithController(const std::function<void(HeaterController&)>& use) { heater_.WithController(use); }

private:
    using Clock = PacedHeater::Clock;

    void Serve();
    // Blocks until the line has something, a reply or the line's retry is due, or Stop() wakes
    // it; the line's poll events, none unless the line is what woke it.
    short Wait(Clock::time_point now);
    void DrainWakeUps();
    void ReadRequests();
    void RestLine();
    void WriteDue(Clock::time_point now);

    std::unique_ptr<PseudoTerminal> line_;
    int fd_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    PacedHeater heater_;

    // The server thread's own: when a failed line is tried again.
    Clock::time_point lineBackAt_{};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
