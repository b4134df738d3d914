// The model on the steady clock, as a line's far end runs it: requests taken as they arrive, each
// reply write handed out when it is due, the model's time following the clock. Both the server of
// a real line and the in-process line of the demo drive it. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simulator/HeaterController.h"

// Initialised members, so designated initialisers may leave any of them out.
struct HeaterServerOptions {
    std::filesystem::path stateFile{};
    FaultSettings faults{};
    // One TraceLine() per request, called on the thread that hands the request in.
    std::function<void(const std::string&)> trace{};
    // How much faster than the clock the heater lives: a test runs a whole cycle in seconds.
    double speed = 1.0;
};

class PacedHeater {
public:
    using Clock = std::chrono::steady_clock;

    explicit PacedHeater(HeaterServerOptions options = {});
    PacedHeater(const PacedHeater&) = delete;
    PacedHeater& operator=(const PacedHeater&) = delete;

    // Bytes from the line, in any pieces; the replies they complete become due later.
    void Take(std::span<const std::uint8_t> bytes);
    // The writes due by `now`, oldest first, and no longer pending.
    std::vector<std::vector<std::uint8_t>> TakeDue(Clock::time_point now);
    // When the next pending write is due; none when nothing is pending.
    std::optional<Clock::time_point> NextDue() const;
    // Forgets the pending writes, as a line nobody reads loses them.
    void DropPending();

    void SetFaults(const FaultSettings& faults);
    // Command codes of the valid requests received, oldest first.
    std::vector<std::uint8_t> ReceivedCommands() const;
    void ClearReceived();
    // Runs use with the controller locked and its time brought up to now. Leave its request
    // observer alone: the received log and the trace hang on it.
    void WithController(const std::function<void(HeaterController&)>& use);

private:
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void CatchUp(); // with mutex_ held

    std::function<void(const std::string&)> trace_;
    double speed_;
    mutable std::mutex mutex_;
    HeaterController controller_;
    std::vector<std::uint8_t> received_;
    std::deque<Pending> pending_;
    const Clock::time_point started_ = Clock::now();
};
