// Runs a HeaterController on a serial line: a thread that reads requests from the file
// descriptor, lets the model's time follow the steady clock and writes the replies when they are
// due. Everything else here may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "HeaterController.h"
#include "PseudoTerminal.h"

// Initialised members, so designated initialisers may leave any of them out.
struct HeaterServerOptions {
    std::filesystem::path stateFile{};
    FaultSettings faults{};
    // One TraceLine() per request, called on the server's thread.
    std::function<void(const std::string&)> trace{};
};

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

    void SetFaults(const FaultSettings& faults);
    // Command codes of the valid requests received, oldest first.
    std::vector<std::uint8_t> ReceivedCommands() const;
    void ClearReceived();
    // Runs use with the controller locked and its time brought up to now. Leave its request
    // observer alone: the received log and the trace hang on it.
    void WithController(const std::function<void(HeaterController&)>& use);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void Serve();
    // Blocks until the line has something, a reply or the line's retry is due, or Stop() wakes
    // it; the line's poll events, none unless the line is what woke it.
    short Wait(Clock::time_point now);
    void DrainWakeUps();
    void ReadRequests();
    void RestLine();
    void Take(std::span<const std::uint8_t> bytes);
    void WriteDue(Clock::time_point now);
    void CatchUp(); // with mutex_ held

    std::unique_ptr<PseudoTerminal> line_;
    int fd_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::function<void(const std::string&)> trace_;

    mutable std::mutex mutex_;
    HeaterController controller_;
    std::vector<std::uint8_t> received_;
    const Clock::time_point started_ = Clock::now();

    // The server thread's own: replies in sending order, and when a failed line is tried again.
    std::deque<Pending> pending_;
    Clock::time_point lineBackAt_{};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
