// How a reply leaves the controller: the writes that carry it, when, and what the injected line
// faults do to it. Faults are off by default and drawn from a seeded generator, so a run repeats.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

struct FaultSettings {
    bool silent = false; // requests are still carried out, only the answers are missing
    // Chances per reply, 0..1.
    double drop = 0;
    double corrupt = 0;      // checksum off by one
    double wrongCommand = 0; // names the neighbouring command code
    double split = 0;        // two writes with a pause between
    double late = 0;         // held back longer than the panel waits
    double crInValue = 0;    // 0x0D in a value byte, through the unused low halves
    double garbage = 0;      // a burst of random bytes just before the reply
    std::uint32_t seed = 1;
    bool paced = false; // one byte per 9600-baud byte time instead of one write per piece
    std::chrono::microseconds turnaround{0};
    // The next `unansweredTimes` requests naming command code `unanswered` are carried out but
    // not answered: one exchange made to fail, whatever else the line does.
    std::uint8_t unanswered = 0;
    int unansweredTimes = 0;

    bool operator==(const FaultSettings&) const = default;
};

struct Output {
    std::chrono::microseconds delay; // after the request was received
    std::vector<std::uint8_t> bytes;
};

class ReplyShaper {
public:
    static constexpr std::chrono::milliseconds LateDelay{400};
    static constexpr std::chrono::milliseconds SplitPause{20};
    // 10 bits per byte at 9600 baud.
    using ByteTime = std::chrono::duration<std::int64_t, std::ratio<10, 9600>>;

    // Restarts the random sequence from the seed.
    void SetFaults(const FaultSettings& faults);

    // The writes for the reply to a request received at `now`, in order; none when it is lost.
    std::vector<Output> Shape(std::uint8_t command, std::uint8_t value,
                              std::chrono::microseconds now);

private:
    bool Roll(double chance);

    FaultSettings faults_;
    int unansweredLeft_ = 0;
    std::mt19937 random_{faults_.seed};
    // A reply never starts before the one before it has left, as on a real UART.
    std::chrono::microseconds lineFreeAt_{0};
};
