#include "simulator/InProcessHeater.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

// Replies reach the reader when they are due, as the bytes of a real line would; the reader's
// own wait is the heater's clock, so no thread of its own is needed.
class InProcessHeater::Device final : public SerialDevice {
public:
    Device(PacedHeater& heater, std::atomic<bool>& inUse) : heater_(heater), inUse_(inUse) {
        // Written while nobody listened: a line would have lost them.
        heater_.DropPending();
    }
    ~Device() override { inUse_ = false; }

    ReadResult WaitAndRead(std::span<std::uint8_t> buffer) override {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_) return {Status::Stopped, 0};
            for (const auto& bytes : heater_.TakeDue(PacedHeater::Clock::now()))
                arrived_.insert(arrived_.end(), bytes.begin(), bytes.end());
            if (!arrived_.empty()) {
                const auto count = std::min(buffer.size(), arrived_.size());
                std::copy_n(arrived_.begin(), count, buffer.begin());
                arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<std::ptrdiff_t>(count));
                return {Status::Data, count};
            }
            if (const auto due = heater_.NextDue())
                wake_.wait_until(lock, *due);
            else
                wake_.wait(lock);
        }
    }

    void WaitForStop() override {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_; });
    }

    void Write(std::span<const std::uint8_t> bytes) override {
        heater_.Take(bytes);
        // Taken under the reader's lock, so a reader about to wait cannot miss the new reply.
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

    void RequestStop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

private:
    PacedHeater& heater_;
    std::atomic<bool>& inUse_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::uint8_t> arrived_;
    bool stopping_ = false;
};

std::unique_ptr<SerialDevice> InProcessHeater::Open() {
    if (inUse_.exchange(true)) return nullptr;
    return std::make_unique<Device>(heater_, inUse_);
}
