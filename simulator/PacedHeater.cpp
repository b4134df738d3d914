/*
 * Ties the controller's own time to the steady clock and queues its replies until they are due.
 * Take feeds bytes to the controller and turns each output's delay into a clock time; TakeDue and
 * NextDue serve the queue from its front. One mutex guards the controller, the queue and the
 * received log.
 */
#include "simulator/PacedHeater.h"

PacedHeater::PacedHeater(HeaterServerOptions options)
    : trace_(std::move(options.trace)), speed_(options.speed), controller_(std::move(options.stateFile)) {
    controller_.SetFaults(options.faults);
    // Runs inside Receive, with mutex_ held by Take, so the trace must not call back into this
    // object.
    controller_.SetRequestObserver([this](const ReceivedRequest& request) {
        received_.push_back(request.command);
        if (trace_) trace_(TraceLine(request));
    });
}

void PacedHeater::Take(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    CatchUp();
    const auto receivedAt = Clock::now();
    // Model delays shrink with the speed: 400 ms at speed 10 is due after 40 ms.
    for (Output& output : controller_.Receive(bytes))
        pending_.push_back({receivedAt + std::chrono::duration_cast<Clock::duration>(output.delay / speed_),
                            std::move(output.bytes)});
}

std::vector<std::vector<std::uint8_t>> PacedHeater::TakeDue(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> due;
    while (!pending_.empty() && pending_.front().due <= now) {
        due.push_back(std::move(pending_.front().bytes));
        pending_.pop_front();
    }
    return due;
}

std::optional<PacedHeater::Clock::time_point> PacedHeater::NextDue() const {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return std::nullopt;
    return pending_.front().due;
}

void PacedHeater::DropPending() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

void PacedHeater::SetFaults(const FaultSettings& faults) {
    std::lock_guard lock(mutex_);
    controller_.SetFaults(faults);
}

std::vector<std::uint8_t> PacedHeater::ReceivedCommands() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void PacedHeater::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

// The mutex is not recursive, so use must work through its argument and not call this object's
// methods.
void PacedHeater::WithController(const std::function<void(HeaterController&)>& use) {
    std::lock_guard lock(mutex_);
    CatchUp();
    use(controller_);
}

void PacedHeater::CatchUp() {
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>((Clock::now() - started_) * speed_);
    // Moves the model forward only. At speed 10, 2 s after the start it is brought to 20 s.
    if (now > controller_.Now()) controller_.Advance(now - controller_.Now());
}
